// Form1: the saver window, the one object of the running saver. It holds
// SaverState and every procedure of the saver. The members are defined in
// the folder of their subsystem:
//   saver/      Load, Unload, DoEvents and the four event handlers
//   render/     InitGL, SetupView, SetupLights, SetColour4, DrawScene
//   animation/  RunAnimation
#pragma once

#include <cstdint>

#include "animation/random_source.h"
#include "platform/platform.h"
#include "render/colour4.h"
#include "saver/saver_state.h"

namespace tovarin {

class Form1 : public SaverState {
 public:
  explicit Form1(Platform& platform) : platform_(platform) {}
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Creates the window hidden, with every field of SaverState zero, and
  // runs Form_Load. In saver mode it never returns: the program ends from
  // Form_Unload.
  void Load();
  // Unloads the window: runs Form_Unload, which ends the program.
  void Unload();
  // Pumps pending window messages: hands each to its handler and returns
  // when none is left.
  void DoEvents();

  // Makes the window an OpenGL surface; false when no pixel format exists.
  bool InitGL();
  // Loads the perspective projection and makes the client area the viewport.
  void SetupView(const float& fovy, const float& aspect, const float& zNear, const float& zFar);
  // Draws one frame from the state and swaps the buffers.
  void DrawScene();
  // Gives lights 0, 1 and 2 their colours and turns lighting on.
  void SetupLights();
  // Fills a colour array in the order red, green, blue, alpha.
  static void SetColour4(Colour4& colour, float red, float green, float blue, float alpha);

  // Any key ends the saver.
  void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift);
  // Sets up OpenGL, shows the window and runs the animation.
  void Form_Load();
  // Releases the rendering context and ends the program at once.
  void Form_Unload(std::int16_t& Cancel);
  // Records where the pointer was first seen; ends the saver once it has
  // moved more than 30 pixels from there along either axis.
  void form_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);
  // The drawing area changed under the running saver: the view is set again
  // for the new client area, as at the start; the motion goes on unchanged.
  void Form_Resize();
  // The main loop: one pass per frame, at most 20 a second. Never returns.
  void RunAnimation();

  Platform& platform() { return platform_; }

 private:
  // Reads the client size and sets the perspective and the viewport for it.
  void SetupClientView();

  Platform& platform_;
  Pcg32Source random_;
};

}  // namespace tovarin
