// Runs a program as a separate process, for tests that need a process of their own: one that has not loaded
// a library yet, or that starts from a folder of the test's choosing.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

struct ChildRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

// Runs `program` with `arguments` in `workingFolder`, with `environment` added to this process's own; its
// output goes through the file `outputFile`.
inline ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder, const ChildEnvironment& environment,
                         const std::string& outputFile) {
  ChildRun run;
#if defined(_WIN32)
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& argument : arguments) commandLine += " \"" + argument + "\"";
  for (const auto& [name, value] : environment) SetEnvironmentVariableA(name.c_str(), value.c_str());
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  if (output != INVALID_HANDLE_VALUE &&
      CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, workingFolder.c_str(),
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    run.output = "cannot start " + program + ": Windows error " + std::to_string(GetLastError()) + "\n";
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  for (const auto& [name, value] : environment) SetEnvironmentVariableA(name.c_str(), nullptr);
#else
  const pid_t child = fork();
  if (child == 0) {
    const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0 || chdir(workingFolder.c_str()) != 0) _exit(126);
    dup2(output, 1);
    dup2(output, 2);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
#endif
  std::ifstream file(outputFile, std::ios::binary);
  run.output += std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return run;
}
