// zelvo-sample-market run as a program on 127.0.0.1 for a test: started on a
// free port with its certificate written to a file, and stopped with SIGTERM
// when the object goes (a --lifetime ends it even if the test is killed).
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace zelvo::test {

class SampleMarketProcess {
public:
    explicit SampleMarketProcess(const std::string& program, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {program,  "--port",     "0",  "--ca-out",
                                         CaFile(), "--lifetime", "600"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process_ = std::make_unique<ChildProcess>(argv);
        if (process_->started()) {
            base_ = process_->ReadLine(std::chrono::seconds(20)).value_or("");
        }
    }
    ~SampleMarketProcess() { Stop(); }
    SampleMarketProcess(const SampleMarketProcess&) = delete;
    SampleMarketProcess& operator=(const SampleMarketProcess&) = delete;

    // True once the marketplace has printed its base address.
    bool ok() const { return base_.rfind("http", 0) == 0 && base_.back() == '/'; }
    const std::string& base() const { return base_; }
    // The next line it prints after the base address (--picture-h2: the
    // address of its HTTP/2 listener); empty when none comes.
    std::string NextLine() {
        return process_ ? process_->ReadLine(std::chrono::seconds(20)).value_or("") : "";
    }
    std::string CaFile() const { return dir_.File("ca.pem"); }

    // Its exit code after SIGTERM (0 when it stopped as it should), or -1.
    int Stop() {
        if (!process_) return -1;
        process_->Signal(SIGTERM);
        const int code = process_->Wait(std::chrono::seconds(10)).value_or(-1);
        process_.reset();
        return code;
    }

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    std::string base_;
};

}  // namespace zelvo::test
