/*
 * Stands between the program and the OpenGL, GLU and GLUT libraries by defining entry points under
 * the libraries' own names. Each wrapper finds the real function with Next, hands its name and
 * arguments to Note for the log, and then calls the real function with the same arguments.
 * SetGlLog chooses the vector that receives the entries, and a mutex guards both that choice and
 * each append. The wrapper of glutInit also raises two counters, one on each side of the library
 * call.
 */
#include "tests/support/gl_recorder.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tovarin {

namespace {

// GLUT may be initialised on a thread of its own while the program's thread
// makes its calls: the log takes one call at a time.
std::mutex gLogMutex;
// Not owned: the vector must outlive its time as the log. While this is null, calls are not
// recorded.
std::vector<GlCall>* gLog = nullptr;
std::atomic<int> gGlutInits{0};
std::atomic<int> gGlutInitsReturned{0};

void Note(const char* name, std::vector<double> args, std::vector<std::string> strings = {}) {
  AppendToGlLog(GlCall{name, std::move(args), std::move(strings)});
}

// The library's own entry point of that name, the one after this program's.
template <typename Function>
Function Next(const char* name) {
  // RTLD_NEXT starts the search after the object that holds this code, so it passes over the
  // wrappers below; finding a wrapper again would make it call itself without end.
  void* symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "gl_recorder: no library entry point %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const GlCall& call) {
  // Strings follow the numbers inside the parentheses, without a comma: glutInit with the one
  // argument "saver" prints as glutInit(1, 0 "saver").
  out << call.name << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    char text[40];
    // Seventeen significant digits tell any two different doubles apart; 0.4f, once widened,
    // prints as 0.40000000596046448.
    std::snprintf(text, sizeof text, "%.17g", call.args[i]);
    out << (i ? ", " : "") << text;
  }
  for (const std::string& s : call.strings) out << " \"" << s << "\"";
  return out << ")";
}

// This program defines GLU's one call that the saver makes itself; holding
// another GLU call keeps the library linked, for the forwarding to find it.
const GLubyte* (*volatile gKeepGlu)(GLenum) = &gluErrorString;

void SetGlLog(std::vector<GlCall>* log) {
  // Shares the lock with AppendToGlLog, so once this returns no thread is still writing to the
  // former log.
  const std::lock_guard<std::mutex> lock(gLogMutex);
  gLog = log;
}

void AppendToGlLog(GlCall call) {
  const std::lock_guard<std::mutex> lock(gLogMutex);
  if (gLog != nullptr) gLog->push_back(std::move(call));
}

int GlutInitsCalled() { return gGlutInits.load(); }

int GlutInitsReturned() { return gGlutInitsReturned.load(); }

}  // namespace tovarin

using tovarin::Next;
using tovarin::Note;

// Each entry point notes its call, then forwards it.
extern "C" {

void glClear(GLbitfield mask) {
  // The static local is looked up on the first call only, and the language makes that
  // initialisation thread-safe; the other wrappers rely on the same.
  static const auto next = Next<void (*)(GLbitfield)>("glClear");
  // Noted first, so the log has the call even if the library does not return from it. The log's
  // lock is free again before forwarding, so a library call that enters another wrapper cannot
  // deadlock.
  Note("glClear", {static_cast<double>(mask)});
  next(mask);
}

void glEnable(GLenum cap) {
  static const auto next = Next<void (*)(GLenum)>("glEnable");
  Note("glEnable", {static_cast<double>(cap)});
  next(cap);
}

void glBlendFunc(GLenum sfactor, GLenum dfactor) {
  static const auto next = Next<void (*)(GLenum, GLenum)>("glBlendFunc");
  Note("glBlendFunc", {static_cast<double>(sfactor), static_cast<double>(dfactor)});
  next(sfactor, dfactor);
}

void glDepthFunc(GLenum func) {
  static const auto next = Next<void (*)(GLenum)>("glDepthFunc");
  Note("glDepthFunc", {static_cast<double>(func)});
  next(func);
}

void glShadeModel(GLenum mode) {
  static const auto next = Next<void (*)(GLenum)>("glShadeModel");
  Note("glShadeModel", {static_cast<double>(mode)});
  next(mode);
}

void glMatrixMode(GLenum mode) {
  static const auto next = Next<void (*)(GLenum)>("glMatrixMode");
  Note("glMatrixMode", {static_cast<double>(mode)});
  next(mode);
}

void glLoadIdentity() {
  static const auto next = Next<void (*)()>("glLoadIdentity");
  Note("glLoadIdentity", {});
  next();
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  static const auto next = Next<void (*)(GLfloat, GLfloat, GLfloat)>("glTranslatef");
  // Floats widen to double inside the braces without a cast; integer arguments need one, because
  // the braces reject narrowing.
  Note("glTranslatef", {x, y, z});
  next(x, y, z);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  static const auto next = Next<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glRotatef");
  Note("glRotatef", {angle, x, y, z});
  next(angle, x, y, z);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
  static const auto next = Next<void (*)(GLfloat, GLfloat, GLfloat)>("glScalef");
  Note("glScalef", {x, y, z});
  next(x, y, z);
}

void glPushMatrix() {
  static const auto next = Next<void (*)()>("glPushMatrix");
  Note("glPushMatrix", {});
  next();
}

void glPopMatrix() {
  static const auto next = Next<void (*)()>("glPopMatrix");
  Note("glPopMatrix", {});
  next();
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  static const auto next = Next<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
  Note("glViewport", {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                      static_cast<double>(height)});
  next(x, y, width, height);
}

// Shininess is one value, every other material and light parameter four.
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
  static const auto next = Next<void (*)(GLenum, GLenum, const GLfloat*)>("glMaterialfv");
  std::vector<double> args = {static_cast<double>(face), static_cast<double>(pname)};
  // A caller may pass the address of a single float for GL_SHININESS, so copying four would read
  // past it.
  const int count = pname == GL_SHININESS ? 1 : 4;
  for (int i = 0; i < count; ++i) args.push_back(params[i]);
  Note("glMaterialfv", std::move(args));
  next(face, pname, params);
}

void glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
  static const auto next = Next<void (*)(GLenum, GLenum, const GLfloat*)>("glLightfv");
  Note("glLightfv",
       {static_cast<double>(light), static_cast<double>(pname), params[0], params[1], params[2], params[3]});
  next(light, pname, params);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  static const auto next = Next<void (*)(GLdouble, GLdouble, GLdouble, GLdouble)>("gluPerspective");
  Note("gluPerspective", {fovy, aspect, zNear, zFar});
  next(fovy, aspect, zNear, zFar);
}

void glutInitDisplayMode(unsigned int mode) {
  static const auto next = Next<void (*)(unsigned int)>("glutInitDisplayMode");
  Note("glutInitDisplayMode", {static_cast<double>(mode)});
  next(mode);
}

void glutInit(int* argcp, char** argv) {
  static const auto next = Next<void (*)(int*, char**)>("glutInit");
  std::vector<std::string> strings;
  strings.reserve(static_cast<std::size_t>(*argcp));
  // Copied before forwarding, because glutInit may take out the arguments it recognises and lower
  // *argcp.
  for (int i = 0; i < *argcp; ++i) strings.emplace_back(argv[i]);
  // The second number is 0 when argv ends with the usual null pointer and 1 when it does not.
  Note("glutInit", {static_cast<double>(*argcp), argv[*argcp] == nullptr ? 0.0 : 1.0}, std::move(strings));
  // Raised before the library call, while the other counter waits for its return: 1 called and 0
  // returned means that initialisation has not finished.
  ++tovarin::gGlutInits;
  next(argcp, argv);
  ++tovarin::gGlutInitsReturned;
}

void glutWireCube(double size) {
  static const auto next = Next<void (*)(double)>("glutWireCube");
  Note("glutWireCube", {size});
  next(size);
}

void glutSolidCube(double size) {
  static const auto next = Next<void (*)(double)>("glutSolidCube");
  Note("glutSolidCube", {size});
  next(size);
}

void glutSolidSphere(double radius, GLint slices, GLint stacks) {
  static const auto next = Next<void (*)(double, GLint, GLint)>("glutSolidSphere");
  Note("glutSolidSphere", {radius, static_cast<double>(slices), static_cast<double>(stacks)});
  next(radius, slices, stacks);
}

void glutSolidOctahedron() {
  // The shape takes no size, so its entry has no numbers; its scale shows only in the matrix calls
  // logged before it.
  static const auto next = Next<void (*)()>("glutSolidOctahedron");
  Note("glutSolidOctahedron", {});
  next();
}

}  // extern "C"
