// Loads the built plug-in through the host library, as the authoring application does, so that every test
// goes over the real exports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin_host.h"

inline std::string PluginPath() { return std::string(QUILLET_BIN_DIR) + "/Quillet.nbp"; }

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<PluginHost>(PluginPath());
    host_->Init();
    host_->Register();
    host_->CaptureMessageBoxes();
  }

  // Runs an action with the given parameters; the result variable, when set, is read with Variable().
  bool Exec(std::int32_t number, const std::vector<std::optional<std::string>>& parameters) {
    ParameterSlots slots(parameters);
    return host_->Exec(number, slots);
  }

  std::optional<std::string> Variable(const std::string& name) const {
    const auto& variables = host_->Variables();
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }

  std::unique_ptr<PluginHost> host_;
};
