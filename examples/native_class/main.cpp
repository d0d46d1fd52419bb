// Publishing a native class to scripts: a greeter whose methods a script calls, with the results coming
// back into the script. Run: build/linux/bin/native-class-example
#include <cstdio>
#include <memory>
#include <string>

#include "engine/engine_library.h"
#include "engine/v8.h"
#include "runtime/rtti.h"
#include "unicode/utf8.h"

// 1. Derive from runtime::TObject and mark the class with QUILLET_RTTI.
class TGreeter : public runtime::TObject {
  QUILLET_RTTI(TGreeter)

 public:
  std::u16string Greet(const std::u16string& name) {
    ++greeted_;
    return u"Hello, " + name + u"!";
  }
  std::int32_t Greeted() const { return greeted_; }
  double Average(double a, double b) const { return (a + b) / 2; }

 private:
  std::int32_t greeted_ = 0;
};

// 2. Describe the methods scripts may call, once, in a source file. Their kinds are deduced.
QUILLET_DESCRIBE_CLASS(TGreeter, runtime::TObject,
                       runtime::Method<&TGreeter::Greet>(u"Greet"),
                       runtime::Method<&TGreeter::Greeted>(u"Greeted"),
                       runtime::Method<&TGreeter::Average>(u"Average"))

int main() {
  // The engine library is found beside the program; without it this throws, naming the file and the folder.
  EngineLibrary().v8_init();
  Tv8Engine engine;
  engine.enter();
  {
    // 3. Register the class: a template whose methods are the described ones.
    const std::unique_ptr<Tv8ObjectTemplate> greeterClass = engine.RegisterRttiClass(TGreeter::StaticClassInfo());
    // 4. Make a script object that carries the native object (as a TObject*), and store it where scripts see it.
    TGreeter greeter;
    engine.GlobalObject()->SetObject(u"greeter", greeterClass->CreateInstance(static_cast<runtime::TObject*>(&greeter)));
    // 5. Scripts call the methods like any others.
    const std::u16string result = engine.eval(
        u"[greeter.Greet('Ada'), greeter.Greet('Grace'), 'greeted ' + greeter.Greeted(),"
        u" 'average ' + greeter.Average(2, 5)].join('\\n')");
    std::printf("%s\n", unicode::Utf16ToUtf8(result).c_str());
  }
  engine.leave();
  return 0;
}
