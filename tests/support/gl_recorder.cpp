#include "tests/support/gl_recorder.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tovarin {

namespace {

// The log takes one call at a time, from whichever thread makes it.
std::mutex gLogMutex;
std::vector<GlCall>* gLog = nullptr;

// The vertex array last pointed at, where it holds three floats a vertex.
const GLfloat* gVertices = nullptr;

// The largest coordinate of one vertex in magnitude; NaN without an array
// of three floats a vertex.
double VertexExtent(GLint vertex) {
  if (gVertices == nullptr) return std::nan("");
  const GLfloat* v = gVertices + static_cast<std::ptrdiff_t>(vertex) * 3;
  return std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
}

void Note(const char* name, std::vector<double> args) { AppendToGlLog(GlCall{name, std::move(args)}); }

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
  out << call.name << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", call.args[i]);
    out << (i ? ", " : "") << text;
  }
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

// The client arrays that the saver's shapes draw through. The draws note the
// largest coordinate (in magnitude) among the vertices they take, read from
// the vertex array last pointed at, so that a shape's size shows in the log.
void glPushClientAttrib(GLbitfield mask) {
  static const auto next = Next<void (*)(GLbitfield)>("glPushClientAttrib");
  Note("glPushClientAttrib", {static_cast<double>(mask)});
  next(mask);
}

void glPopClientAttrib() {
  static const auto next = Next<void (*)()>("glPopClientAttrib");
  Note("glPopClientAttrib", {});
  next();
}

void glEnableClientState(GLenum array) {
  static const auto next = Next<void (*)(GLenum)>("glEnableClientState");
  Note("glEnableClientState", {static_cast<double>(array)});
  next(array);
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  static const auto next = Next<void (*)(GLint, GLenum, GLsizei, const void*)>("glVertexPointer");
  Note("glVertexPointer",
       {static_cast<double>(size), static_cast<double>(type), static_cast<double>(stride)});
  tovarin::gVertices =
      size == 3 && type == GL_FLOAT && stride == 0 ? static_cast<const GLfloat*>(pointer) : nullptr;
  next(size, type, stride, pointer);
}

void glNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
  static const auto next = Next<void (*)(GLenum, GLsizei, const void*)>("glNormalPointer");
  Note("glNormalPointer", {static_cast<double>(type), static_cast<double>(stride)});
  next(type, stride, pointer);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  static const auto next = Next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
  double extent = 0;
  for (GLsizei i = 0; i < count; ++i) extent = std::max(extent, tovarin::VertexExtent(first + i));
  Note("glDrawArrays",
       {static_cast<double>(mode), static_cast<double>(first), static_cast<double>(count), extent});
  next(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  static const auto next = Next<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
  double extent = 0;
  if (type == GL_UNSIGNED_SHORT) {
    const auto* index = static_cast<const GLushort*>(indices);
    for (GLsizei i = 0; i < count; ++i) extent = std::max(extent, tovarin::VertexExtent(index[i]));
  } else {
    extent = std::nan("");
  }
  Note("glDrawElements",
       {static_cast<double>(mode), static_cast<double>(count), static_cast<double>(type), extent});
  next(mode, count, type, indices);
}

}  // extern "C"
