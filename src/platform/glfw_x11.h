#pragma once
// GLFW's X11 accessors for the platform files that talk to the X server behind a GLFW window, declared as
// glfw3native.h declares them (that header also wants the RandR headers).
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);
