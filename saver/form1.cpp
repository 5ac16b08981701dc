#include "saver/form1.h"

#include "saver/pointer.h"

namespace tovarin {

void Form1::Load() {
  platform_.CreateSaverWindow();
  Form_Load();
}

void Form1::Unload() {
  std::int16_t Cancel = 0;
  Form_Unload(Cancel);
}

void Form1::DoEvents() {
  while (const std::optional<WindowEvent> event = platform_.PeekMessage()) {
    switch (event->kind) {
      case WindowEvent::Kind::KeyDown:
        Form_KeyDown(event->KeyCode, event->Shift);
        break;
      case WindowEvent::Kind::MouseMove:
        form_MouseMove(event->Button, event->Shift, event->X, event->Y);
        break;
      case WindowEvent::Kind::Close:
        Unload();
        break;
      case WindowEvent::Kind::Resize:
        Form_Resize();
        break;
    }
  }
}

void Form1::Form_Load() {
  if (!InitGL()) {
    Unload();
    return;  // not reached: Form_Unload has ended the program
  }
  platform_.ShowWindow();
  RunAnimation();
}

// The view is set for the new client area. The pointer's reference is taken
// again from its next position: a screen that shrinks moves the pointer
// onto it, which is no move of the user's.
void Form1::Form_Resize() {
  SetupClientView();
  MouseX0 = 0;
  MouseY0 = 0;
}

void Form1::Form_KeyDown(std::int16_t /*KeyCode*/, std::int16_t /*Shift*/) { Unload(); }

void Form1::form_MouseMove(std::int16_t /*Button*/, std::int16_t /*Shift*/, float X, float Y) {
  if (MouseX0 == 0 && MouseY0 == 0) {
    // A first position that rounds to (0, 0) still counts as unseen, so the next move sets the
    // reference point instead.
    MouseX0 = PointerToInt16(X);
    MouseY0 = PointerToInt16(Y);
    return;
  }
  if (!PointerStays(MouseX0, MouseY0, X, Y)) Unload();
}

void Form1::Form_Unload(std::int16_t& /*Cancel*/) {
  // The context is made not current before it is deleted; with hRC empty or 0 there is none to
  // release.
  if (hRC && *hRC != 0) {
    platform_.wglMakeCurrent(0, 0);
    platform_.wglDeleteContext(*hRC);
  }
  platform_.End();
}

}  // namespace tovarin
