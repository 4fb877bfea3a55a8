/*
 * Shows job progress on a Unity launcher entry by sending D-Bus signals on the session bus.
 * InitializeTaskbarAPI must find the bus first; until then every setter returns false and sends
 * nothing. A state change re-sends the last fraction, so hiding and showing keeps the bar where it
 * was.
 */
#include "app/taskbar_progress.h"

#include <QDBusConnection>

namespace zelvo {
namespace {

bool connected = false;
double last_progress = 0.0;

// The launcher identifies the entry by its app uri; the object path only
// has to be a stable one of this program's.
QString LauncherEntryPath() {
    // A 32-bit FNV-1a hash of the app uri's bytes, which gives the path a number that stays the
    // same from run to run.
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : std::string_view(kLauncherAppUri)) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(hash);
}

bool Send(const QVariantMap& properties) {
    if (!connected) return false;
    return QDBusConnection::sessionBus().send(LauncherEntryUpdate(properties));
}

}  // namespace

QDBusMessage LauncherEntryUpdate(const QVariantMap& properties) {
    QDBusMessage message = QDBusMessage::createSignal(
        LauncherEntryPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    message << QString::fromLatin1(kLauncherAppUri) << properties;
    return message;
}

bool InitializeTaskbarAPI() {
    // Once connected, the flag stays set; the bus is asked again only while it is false.
    if (!connected) connected = QDBusConnection::sessionBus().isConnected();
    return connected;
}

bool SetTaskbarProgressState(TaskBarProgressState state) {
    QVariantMap properties;
    properties.insert("progress-visible", state != TaskBarProgressState::kNoProgress);
    properties.insert("urgent", state == TaskBarProgressState::kError);
    if (state != TaskBarProgressState::kNoProgress) properties.insert("progress", last_progress);
    return Send(properties);
}

bool SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) {
    if (!connected) return false;
    double progress = 0.0;
    // The fraction is clamped to 1, and a zero total gives 0. For example, 3 of 4 gives 0.75.
    if (total > 0) progress = completed >= total ? 1.0 : double(completed) / double(total);
    last_progress = progress;
    return Send({{"progress", progress}, {"progress-visible", true}});
}

// Overlay icons are not shown on this launcher, so this always reports failure.
bool SetTaskbarOverlayIcon(const QIcon&, const QString&) {
    return false;
}

}  // namespace zelvo
