#pragma once

#include <string>

#include "engine/retrieval_job.h"

namespace zelvo {

// The status line of a running job, in CP932:
//   seller mode: 出品者ID [seller] <caption>情報 : current/<約>total件 取得中
//     ("約" only while the sales record is read, whose total is an estimate)
//   search mode: <caption> : current/total件 取得中
// followed, while the marketplace does not answer, by "　接続待ち m:ss" (the
// time waited for it so far).
std::string ComposeProgressText(const RetrievalJob& job, const JobProgress& progress);

}  // namespace zelvo
