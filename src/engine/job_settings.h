// A job's settings kept beside its unfinished CSV file, so that the job can
// be finished later ("resumed") with exactly the settings it had.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/retrieval_job.h"

namespace zelvo {

// The files of an unfinished job, beside its CSV file `csv_path`:
//   csv_path + ".part"  the lines so far (header first), while the job runs
//   csv_path + ".job"   its settings, until the job has run to its end
std::string PartialCsvPath(const std::string& csv_path);
std::string JobSettingsPath(const std::string& csv_path);

// The settings as text (an INI file, values percent-encoded where they
// would not survive a line of their own): the search or seller inputs, the
// category tree, the picture folder. Not the marketplace's address, the page
// file or the resume state, which belong to the run, not to the job.
// `lines_in_target`: the CSV file itself holds the job's lines so far (a
// stop renamed them there), rather than the ".part" file. The last line,
// "Check=" + the number of bytes before it + "," + their CRC-32 in hex, shows
// that the file is whole.
std::string SerializeJobSettings(const RetrievalJob& job, bool lines_in_target);

struct StoredJob {
    RetrievalJob job;  // CsvPath as stored; the run's fields left at their defaults
    bool lines_in_target = false;
};

// The ticked categories as the settings store them: each absolute tree index
// followed by "," ("3,7,"). Reading keeps the order and leaves out pieces
// that are not numbers of 0 or more.
std::vector<int> CategoryListIndices(std::string_view category_list);
std::string CategoryListText(const std::vector<int>& indices);

// nullopt when the text is not a job's settings, or not whole: cut short
// anywhere, changed after it was written, or written before the check line
// was (such a file cannot be told from one cut at the end of a line).
std::optional<StoredJob> ParseJobSettings(const std::string& text);

// Reads and writes the settings file of the job whose CSV file is `csv_path`.
// Writing goes through a temporary file (".job.new"), flushed to the disk
// and renamed over the old one; the CSV file is stored by its absolute path.
// Returns false with the system's reason in `error` when it cannot.
std::optional<StoredJob> LoadJobSettings(const std::string& csv_path);
bool SaveJobSettings(const RetrievalJob& job, bool lines_in_target, std::string& error);

}  // namespace zelvo
