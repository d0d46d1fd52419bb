// Linux only: the headless dialogs have no screen and no person, so a test that drives the plug-in through
// the host plays the person's part here. Windows shows real dialogs, which tests find and operate instead.
#include "platform/form_driver.h"
#include "platform/forms.h"

extern "C" __attribute__((visibility("default"))) void quillet_test_set_form_driver(QuilletFormDriver driver,
                                                                                   void* context) {
  platform::SetFormDriver(driver, context);
}
