// The window's fixed texts, UTF-8, as the user sees them.
#pragma once

namespace zelvo::texts {

// The missing-database message itself is every program's (kDatabaseMessage,
// catalogue/category_database.h); the window adds the file it looked for.
inline constexpr const char* kDatabaseTitle = "設定エラー";
// The category database held by another program: at start, when the window
// then ends (%1: the file), and once the window runs (%1: the database's text).
inline constexpr const char* kDatabaseBusyAtStart =
    "カテゴリデータベースは他のプログラムが使用中です。\n"
    "しばらく待ってから、もう一度起動してください。\n%1";
inline constexpr const char* kDatabaseBusy =
    "カテゴリデータベースは他のプログラムが使用中です。\n"
    "しばらく待ってから、もう一度お試しください。\n(%1)";

// The settings file could not be written as the window closed; %1 is the
// file, %2 the system's reason.
inline constexpr const char* kSettingsNotSaved = "設定ファイルを保存できませんでした。\n%1\n(%2)";

inline constexpr const char* kClearQuestion = "設定した条件を初期化します。\nよろしいですか？";
inline constexpr const char* kClearTitle = "変更確認";

inline constexpr const char* kImageFolderTitle = "商品画像の保存先を指定して下さい。";

inline constexpr const char* kSellerHint = "出品者ID/URL指定時は他の絞り込み条件は適用されません。";
inline constexpr const char* kImageHint = "商品画像を含めて取得する場合は取得時間が増加します。";

inline constexpr const char* kErrorTitle = "Error";

// The job's launch.
inline constexpr const char* kSaveTitle = "取得情報の保存先を指定してください";
// The file types, in the order of CsvEncoding: Shift-JIS, UTF-8.
inline constexpr const char* kSaveFilter = "CSVファイル (*.csv)";
inline constexpr const char* kSaveFilterUtf8 = "CSV UTF-8 (BOM付き) (*.csv)";
// Asked when ".csv" was added to the chosen name and that file exists; %1 is its name.
inline constexpr const char* kReplaceQuestion = "%1 は既に存在します。\n上書きしますか？";
inline constexpr const char* kReplaceTitle = "上書き確認";
// Asked when the chosen file has an unfinished job (stopped, broken off).
inline constexpr const char* kResumeQuestion = "前回中断した取得の続きから再開しますか？";
inline constexpr const char* kResumeTitle = "再開確認";
// The chosen file has a job under way (%1: the file).
inline constexpr const char* kJobBusy =
    "選択されたファイルには別の取得 (このプログラムまたは zelvo-fetch) が書き込み中です。\n%1\n"
    "その取得が終わるのを待つか、別のファイルを選んでください。";
// The lock file beside the chosen file cannot be made (%1 the lock file, %2 the reason).
inline constexpr const char* kJobLockFailed =
    "ロックファイルを作れないため取得を始められません。\n%1: %2";
// The unfinished job's settings file cannot finish the job (%1: the settings file).
inline constexpr const char* kResumeNotWhole =
    "前回中断した取得の設定ファイルが読めないか、途中で切れているか壊れているため、"
    "再開できません。\n%1\nこのファイルを削除してから取得し直すか、別のファイルを選んでください。";
// ... or belongs to a job on another file (%1 the settings file, %2 that file).
inline constexpr const char* kResumeOtherFile =
    "前回中断した取得の設定ファイルは、別のファイル %2 の取得のものです。\n%1\n"
    "このファイルを削除してから取得し直すか、別のファイルを選んでください。";
inline constexpr const char* kJobStartingStatus =
    "ページ情報を取得中です。しばらくお待ちください。";

// A running job and its end.
inline constexpr const char* kCancelQuestion = "取得処理を中断します。\nよろしいですか？";
inline constexpr const char* kCancelTitle = "中断確認";
inline constexpr const char* kCloseQuestion = "取得処理の実行中ですが終了しますか？";
inline constexpr const char* kCloseTitle = "終了確認";
inline constexpr const char* kDoneQuestion =
    "商品情報の取得が完了しました。\n保存したファイルを開きますか？";
inline constexpr const char* kDoneTitle = "処理確認";
inline constexpr const char* kFileMissing = "該当するファイルが見つかりませんでした。";
inline constexpr const char* kNothingFoundTitle = "検索終了";
// The title of what a stopped job left for a resume (its text: OutcomeMessage).
inline constexpr const char* kStoppedTitle = "取得中断";
// The title of the warning that the marketplace's pages seem to have changed
// (its text is both front ends', kPagesChangedJa in engine/page_watch.h).
inline constexpr const char* kPagesChangedTitle = "取得結果の確認";

}  // namespace zelvo::texts
