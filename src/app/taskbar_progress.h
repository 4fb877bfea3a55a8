// A job's progress on the program's button in the desktop's launcher or
// dock, through the launcher entry protocol (com.canonical.Unity.LauncherEntry
// on the session bus) for the installed zelvo-search.desktop. Where there is
// no session bus every operation does nothing and returns false.
// Call from one thread (the window's).
#pragma once

#include <QDBusMessage>
#include <QIcon>
#include <QString>
#include <cstdint>

namespace zelvo {

enum class TaskBarProgressState { kNoProgress, kIndeterminate, kNormal, kError, kPaused };

// The launcher entry the updates are for.
inline constexpr char kLauncherAppUri[] = "application://zelvo-search.desktop";

// Connects to the session bus once; true when connected.
bool InitializeTaskbarAPI();
// Shows or hides the progress (the launcher has no indeterminate or paused
// look: both show the last value; an error also asks for attention).
bool SetTaskbarProgressState(TaskBarProgressState state);
// Shows `completed` of `total` (nothing done when `total` is 0), and the progress.
bool SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total);
// The launcher entry has no overlay picture: false, also with a bus.
bool SetTaskbarOverlayIcon(const QIcon& icon, const QString& description);

// The signal that carries `properties` to the launcher (exposed for tests).
QDBusMessage LauncherEntryUpdate(const QVariantMap& properties);

}  // namespace zelvo
