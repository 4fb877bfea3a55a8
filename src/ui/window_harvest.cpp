/*
 * Runs a category harvest off the window's thread. The constructor builds the page source with
 * stop_ and then starts the thread. Run opens a writable connection of its own, runs the chosen
 * harvest level and queues its progress and result to the receiver through Post. The destructor
 * sets gone_, requests a stop and joins the thread.
 */
#include "ui/window_harvest.h"

#include <QMetaObject>
#include <QtDebug>
#include <exception>
#include <utility>

namespace zelvo {

WindowHarvest::WindowHarvest(Setup setup, Reports reports)
    : setup_(std::move(setup)), reports_(std::move(reports)) {
    // Must happen before the thread starts, because Run dereferences pages_.
    pages_ = setup_.pages(stop_);
    thread_ = std::thread([this] { Run(); });
}

WindowHarvest::~WindowHarvest() {
    *gone_ = true;
    stop_.Request();
    thread_.join();
}

void WindowHarvest::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(
        reports_.receiver,
        [gone = gone_, call = std::move(call)] {
            // Read on the receiver's thread, the same one that sets it.
            if (!*gone) call();
        },
        Qt::QueuedConnection);
}

void WindowHarvest::Run() {
    HarvestResult result;
    try {
        SqliteDb db = OpenCategoryDatabase(setup_.database_file, /*writable=*/true);
        const HarvestContext context{
            *pages_,
            setup_.base_address,
            setup_.page_file.path(),
            db,
            [this](const HarvestProgress& progress) {
                // The progress is captured by value, so the queued call does not refer to the
                // worker's stack.
                if (reports_.progress)
                    Post([report = reports_.progress, progress] { report(progress); });
            },
            [](std::string_view sql) { qWarning("%.*s", int(sql.size()), sql.data()); },
            &stop_};
        // Any level other than kSecond runs the third-level harvest.
        result =
            setup_.level == Level::kSecond ? HarvestCategory2(context) : HarvestCategory3(context);
    } catch (const DatabaseError& error) {
        result.ok = false;
        result.message = error.what();
    } catch (const std::exception& error) {
        // Nothing may leave the thread; the harvest wrote nothing it did not commit.
        result.ok = false;
        result.message = error.what();
    }
    // Sent on failure too, with ok false and the exception's text.
    if (reports_.done)
        Post([report = reports_.done, result = std::move(result)] { report(result); });
}

}  // namespace zelvo
