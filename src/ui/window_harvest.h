// A category harvest started from the window (the hidden ｶﾃ2/ｶﾃ3 buttons),
// run on a thread of its own so that the window keeps painting and answering
// while the harvest's pages arrive.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "catalogue/category_harvest.h"
#include "web/page_file.h"
#include "platform/stop_request.h"

namespace zelvo {

// The harvest's thread opens a connection of its own to the category
// database and runs the whole harvest through it: the fetches, then the
// writing in one transaction. A harvest runs on the thread that owns its
// connection, and the window's own connection stays read-only. Progress and
// the end reach the window's thread as queued calls; the harvest's thread
// never waits for the window, so the window may wait for it.
//
// Created and destroyed on the window's thread.
class WindowHarvest {
public:
    enum class Level { kSecond, kThird };

    struct Setup {
        Level level = Level::kSecond;
        std::string database_file;  // the category database, opened for writing
        std::string base_address;
        PageFile page_file;  // the harvest's own page file; removed with the harvest
        // Makes the harvest's page source; `stop` lives as long as the
        // harvest, for the fetcher to cut a page short.
        std::function<std::unique_ptr<PageSource>(const StopRequest& stop)> pages;
    };

    // Both are queued to `receiver` and called on its thread (the creating
    // one), `done` once at the end; `done` may destroy the harvest. After the
    // harvest (or the receiver) is destroyed neither is called any more.
    struct Reports {
        QObject* receiver = nullptr;
        std::function<void(const HarvestProgress&)> progress;
        std::function<void(const HarvestResult&)> done;
    };

    // Starts the harvest's thread.
    WindowHarvest(Setup setup, Reports reports);
    // Requests a stop and waits for the thread. Before its writing has begun
    // the harvest ends at once and writes nothing; once it has begun, the
    // writing runs to its end. Either way the database is never left half-written.
    ~WindowHarvest();
    WindowHarvest(const WindowHarvest&) = delete;
    WindowHarvest& operator=(const WindowHarvest&) = delete;

private:
    void Run();
    // Runs `call` on the receiver's thread, unless the harvest is gone by then.
    void Post(std::function<void()> call);

    Setup setup_;
    Reports reports_;
    StopRequest stop_;
    std::unique_ptr<PageSource> pages_;
    // Set on the creating thread when the harvest goes; a report that arrives
    // later does nothing.
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
    std::thread thread_;
};

}  // namespace zelvo
