#pragma once
// The UI-automation pipe "\\.\pipe\zelta-automation": one client at a time, length-prefixed JSON requests,
// answered from the published UI snapshot by a thread of its own (it never waits for the UI thread).
struct ImGuiContext;
struct GLFWwindow;

#include <string>

namespace zelt::links {

inline constexpr const char* kAutomationPipeName = "\\\\.\\pipe\\zelta-automation";
inline constexpr unsigned kAutomationMaxRequest = 65536;

// Arms the item registry for the context and starts the pipe thread (once, after the UI context exists).
void startAutomationPipe(ImGuiContext* context, GLFWwindow* mainWindow);
// The same on another pipe name: tests serve their own pipe beside a running program's.
void startAutomationPipeNamed(ImGuiContext* context, GLFWwindow* mainWindow, const char* pipeName);
// Stops the thread (waits up to 3 s, then lets it end by itself) and disarms the registry.
void stopAutomationPipe();
bool automationPipeRunning();

}  // namespace zelt::links
