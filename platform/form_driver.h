/*
 * Linux only: how a driver in another binary plays the person at a headless form during its modal run. The
 * plug-in exports the hook that installs a driver, and the host's test library (built with its own copy of
 * the C++ runtime, perhaps another one) calls it, so everything that crosses is plain C: texts as UTF-16
 * pointer and length, numbers as 32-bit integers, the form's operations as function pointers. Windows shows
 * real windows, which tests find and operate instead.
 */
#ifndef QUILLET_PLATFORM_FORM_DRIVER_H
#define QUILLET_PLATFORM_FORM_DRIVER_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A text that the form owns; valid until the form's next operation. */
typedef struct QuilletText {
  const char16_t* units;
  int32_t length;
} QuilletText;

/* kind: 0 label, 1 edit box, 2 button. tabOrder: -1 when the control is no tab stop. */
typedef struct QuilletControlState {
  QuilletText name;
  int32_t kind;
  QuilletText text;
  int32_t left, top, width, height; /* in the form's client area */
  int32_t tabOrder;
} QuilletControlState;

/* border: 0 sizeable, 1 dialog. position: 0 as designed, 1 centred on the screen. left and top are on the
 * screen, after the position has been applied. fontHeight is a LOGFONT height. */
typedef struct QuilletFormState {
  QuilletText className, name, caption;
  int32_t left, top, clientWidth, clientHeight;
  int32_t border, position;
  QuilletText fontName;
  int32_t fontHeight;
  const QuilletControlState* controls; /* in the order they were added */
  int32_t controlCount;
} QuilletFormState;

typedef struct QuilletFormTarget {
  void* self;
  /* The form as it is now; valid until the next call on this target or the end of the driver's call. */
  const QuilletFormState* (*describe)(void* self);
  /* 0 when the form has no edit box (button) of that name, or the run has already ended. */
  uint8_t (*setEditText)(void* self, QuilletText control, QuilletText text);
  uint8_t (*clickButton)(void* self, QuilletText control);
  void (*close)(void* self);
} QuilletFormTarget;

/* Called once per modal run; when it returns without a button's modal result having ended the run, the form
 * counts as closed. */
typedef void (*QuilletFormDriver)(void* context, const QuilletFormTarget* form);

#ifdef __cplusplus
}
#endif

#endif
