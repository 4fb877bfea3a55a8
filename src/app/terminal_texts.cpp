/*
 * Holds every terminal message in Japanese and English in one table indexed by Msg, and fills
 * numbered placeholders with arguments. The language is kept in an atomic: it is worked out from
 * the environment on the first CurrentLanguage call unless SetLanguage stored one before. Say
 * reads that language and SayIn takes one explicitly; both pick a column of the row and pass it to
 * Fill. MessageRowOf looks rows up by position, so the rows must stay in exactly the order of the
 * enumerators.
 */
#include "app/terminal_texts.h"

#include <atomic>
#include <cstdlib>

#include "engine/page_watch.h"
#include "platform/console.h"

namespace zelvo {
namespace {

// In the order of Msg; each text says what went wrong and what to do.
constexpr MessageRow kRows[] = {
    {Msg::kHelpHelp, "このヘルプを表示して終了します", "Print this help and exit"},
    {Msg::kVersionHelp, "バージョンを表示して終了します", "Print the version and exit"},
    {Msg::kHelpUsage, "使い方", "Usage"},
    {Msg::kHelpOptions, "オプション", "OPTIONS"},
    {Msg::kHelpRequired, "必須", "REQUIRED"},
    {Msg::kHelpSubcommands, "サブコマンド", "SUBCOMMANDS"},
    {Msg::kFetchDescription,
     "zelvo-fetch: Zelvo マーケットプレイスの商品情報を CSV ファイルに書き出します\n"
     "(Shift-JIS、CR LF、全項目を引用符で囲み、先頭に見出し行)。ウィンドウは使いません。\n"
     "\n"
     "検索モード (既定): --word、--price-min/--price-max、--order、条件のフラグ、\n"
     "--top-category と、最大 5 つの --category コード。出品者モード: --seller と --info。\n"
     "\n"
     "端末では進捗を 1 行 (バー、件数、割合、経過時間、残り時間) で表示し、最後の行に\n"
     "結果の要約を出します (いずれも標準エラー出力)。Ctrl-C で取得を止めても、それまでに\n"
     "書いた行は残ります。終わるまで行は FILE.part に、設定は FILE.job に置かれ、既存の\n"
     "FILE は行を書いた取得だけが置き換えます。止めた・中断した取得の続きは\n"
     "zelvo-fetch --resume --out FILE で取得できます。\n"
     "\n"
     "終了コード:\n"
     "  0    商品の行を書き込んだ\n"
     "  1    該当する商品がなかった\n"
     "  2    入力が正しくない (メッセージが理由とオプションを示します)\n"
     "  3    サイトにアクセスできなかった (またはエラーの応答だけだった)\n"
     "  4    CSV ファイル、ページファイルまたは画像を書き込めなかった\n"
     "  5    予期しないエラーで取得を中止した (メッセージが理由を示します)\n"
     "  6    ページの形式が変わったらしい: 商品ページの多くで値が読めなかった、または\n"
     "       一覧ページに件数も商品もなかった (行は書き込んで残します)。--check-pages\n"
     "       では目印の見つからない読み取り規則があった\n"
     "  130  止めた (Ctrl-C、SIGTERM または SIGHUP)\n",
     "zelvo-fetch: reads products of the Zelvo marketplace into a CSV file\n"
     "(Shift-JIS, CR LF, every field quoted, header first), without a window.\n"
     "\n"
     "Search mode (default): --word, --price-min/--price-max, --order, the condition\n"
     "flags, --top-category and up to five --category codes. Seller mode: --seller\n"
     "with --info.\n"
     "\n"
     "On a terminal the progress is one line (bar, count, percent, time taken, time\n"
     "left) and the last line is the summary, both on stderr. Ctrl-C stops the job;\n"
     "the lines written so far stay. Until the job ends its lines wait in FILE.part\n"
     "and its settings in FILE.job; an existing FILE is replaced only by a job that\n"
     "wrote lines. A job that was stopped, killed or cut short is finished with:\n"
     "zelvo-fetch --resume --out FILE\n"
     "\n"
     "Exit codes:\n"
     "  0    product lines written\n"
     "  1    nothing found\n"
     "  2    invalid input (the message names the option and the reason)\n"
     "  3    the marketplace could not be reached (or answered only with errors)\n"
     "  4    the CSV file, the page file or a picture could not be written\n"
     "  5    an unexpected error ended the job (the message says which)\n"
     "  6    the marketplace's pages seem to have changed: most product pages gave\n"
     "       no value, or a listing page neither a count nor a product (the lines\n"
     "       are written and kept); with --check-pages: a reader missed its markers\n"
     "  130  stopped (Ctrl-C, SIGTERM or SIGHUP)\n"},
    {Msg::kFetchOut, "書き出す CSV ファイル (名前が .csv で終わらなければ .csv を付けます)",
     "CSV file to write (\".csv\" is added unless the name ends in it)"},
    {Msg::kFetchBaseAddress,
     "マーケットプレイスのアドレス (既定: 設定ファイルの値、なければ組み込みの値)",
     "Marketplace base address (default: the settings file's, else the built-in one)"},
    {Msg::kFetchDataDir, "db/ のあるフォルダ (既定: プログラムのフォルダ)",
     "Folder holding db/ (default: the program folder)"},
    {Msg::kFetchRequestInterval,
     "各ページの後の待ち時間 (ミリ秒、既定: 設定ファイルの値、なければ 300)",
     "Pause after each page in milliseconds (default: the settings file's, else 300)"},
    {Msg::kFetchCaFile, "追加で信頼する CA 証明書 (PEM)", "Extra trusted CA bundle (PEM)"},
    {Msg::kFetchEncoding,
     "CSV の文字コード: shift-jis (既定。日本語版 Excel でそのまま開けます) または utf-8 (BOM "
     "付き。すべての文字をそのまま残します)",
     "CSV encoding: shift-jis (default; opens in Japanese Excel) or utf-8 (with a byte order "
     "mark; keeps every character)"},
    {Msg::kFetchImages, "商品画像をこのフォルダに保存します (既にあるフォルダ)",
     "Save the product pictures into this folder (it must exist)"},
    {Msg::kFetchOutageWait,
     "取得の途中でサイトが応答しなくなったときに待つ時間 (秒、既定: 設定ファイルの OutageWait、"
     "なければ 1800)",
     "How long to wait for a marketplace that stops answering in the middle of a job, in "
     "seconds (default: the settings file's OutageWait, else 1800)"},
    {Msg::kFetchResume, "--out に残った未完了の取得を、その時の設定で最後まで取得します",
     "Finish the unfinished job left at --out (stopped, broken off or cut short by an "
     "outage), with the settings it had"},
    {Msg::kFetchQuiet, "進捗を表示せず、エラーと最後の要約だけを出します",
     "Print only errors and the summary, no progress"},
    {Msg::kFetchCheckPages,
     "検索結果ページ、その商品ページ、出品者ページ (--seller、なければその商品の出品者) と"
     "カテゴリ欄を1つずつ読み、読み取り規則ごとに目印が見つかったか、その行と読んだ値を表示します"
     "。--word で検索を選べます。取得はせず、--out は不要です",
     "Fetch a search result page, an item page from it, a seller page (--seller, else the "
     "item's) and the category panel, and show for each reader whether its marker was found, "
     "the line and the value read; --word chooses the search. No job is run and --out is not "
     "needed"},
    {Msg::kFetchSearchGroup, "検索", "Search"},
    {Msg::kFetchWord, "キーワード (30 文字まで)", "Keyword (at most 30 characters)"},
    {Msg::kFetchPriceMin, "下限価格 (数字 7 桁まで、全角数字も可)",
     "Lowest price (digits, at most 7; full-width digits accepted)"},
    {Msg::kFetchPriceMax, "上限価格 (数字 7 桁まで、全角数字も可)",
     "Highest price (digits, at most 7; full-width digits accepted)"},
    {Msg::kFetchOrder, "並び順: 0 人気順、1 新着順、2 安い順、3 高い順、4 購入期限の近い順",
     "0 popular, 1 newest, 2 cheapest, 3 dearest, 4 deadline soonest"},
    {Msg::kFetchSale, "SALE 商品のみ", "SALE items only"},
    {Msg::kFetchReadyToShip, "即発送可能のみ", "Ready to ship only"},
    {Msg::kFetchExcludeNoBrand, "ノーブランド品を除く", "Exclude no-brand items"},
    {Msg::kFetchNoDuty, "関税負担なしのみ", "No duty to pay"},
    {Msg::kFetchIncludeUnavailable, "購入できない商品も含める",
     "Include items that cannot be bought"},
    {Msg::kFetchTopCategory,
     "上位カテゴリ: 一覧の位置 (0 = 全カテゴリ)、コードまたは名前 (zelvo-catalogue show で確認)",
     "Top-level category: its position in the list (0 = all categories), its code or its "
     "name (see zelvo-catalogue show)"},
    {Msg::kFetchCategory,
     "上位カテゴリ内の第3階層カテゴリのコード。1 つの --category の後に複数、または繰り返し指定。"
     "検索は最初の 5 つまで (ツリーの順)",
     "Third-level category codes within the top-level category, several after one "
     "--category or repeated; the first five in tree order are searched"},
    {Msg::kFetchSellerGroup, "出品者", "Seller"},
    {Msg::kFetchSeller, "出品者ID または出品者ページのアドレス",
     "Seller ID or seller page address"},
    {Msg::kFetchInfo, "0 最新商品のみ、1 注文実績のみ、2 両方 (--seller と一緒に)",
     "0 current items, 1 sales record, 2 both (with --seller)"},
    {Msg::kCatalogueDescription,
     "zelvo-catalogue: カテゴリデータベース db/zlv_data.db を管理します。\n"
     "\n"
     "終了コード:\n"
     "  0  完了\n"
     "  1  カテゴリの取得に失敗した。データベースは変更していません (メッセージが理由を示します)\n"
     "  2  入力が正しくない、またはデータベースがないか使えない\n",
     "zelvo-catalogue: maintains the category database db/zlv_data.db.\n"
     "\n"
     "Exit codes:\n"
     "  0  done\n"
     "  1  the harvest failed; the database is unchanged (the message says why)\n"
     "  2  invalid input, or the database is missing or unusable\n"},
    {Msg::kCatalogueHarvest, "第2・第3階層のカテゴリをマーケットプレイスのページから作り直します",
     "Rebuild the second and third category levels from the marketplace's pages"},
    {Msg::kCatalogueShow, "カテゴリツリーを表示します (UTF-8、上位カテゴリは位置とコード付き)",
     "Print the category tree (UTF-8; each top-level category with its position and code)"},
    {Msg::kCatalogueDataDir, "db/ のあるフォルダ (既定: プログラムのフォルダ)",
     "Folder holding db/ (default: the program folder)"},
    {Msg::kCatalogueBaseAddress,
     "マーケットプレイスのアドレス (既定: 設定ファイルの値、なければ組み込みの値)",
     "Marketplace base address (default: the settings file's, else the built-in one)"},
    {Msg::kCatalogueCaFile, "追加で信頼する CA 証明書 (PEM)", "Extra trusted CA bundle (PEM)"},
    {Msg::kCatalogueTop, "上位カテゴリの一覧の位置 (0 = 全カテゴリ)。既定: すべて",
     "Position in the top-level list (0 = all categories); default: every one"},
    {Msg::kCatalogueTopLevel, "上位カテゴリの一覧だけを表示します (位置、名前、コード)",
     "Print only the top-level list (position, name, code)"},
    {Msg::kSearchDescription,
     "zelvo-search: Zelvo の商品情報を CSV ファイルに取得するウィンドウを開きます。\n"
     "ウィンドウは 1 ユーザーにつき 1 つだけ開きます。\n"
     "\n"
     "終了コード:\n"
     "  0  通常の終了\n"
     "  1  既に起動している\n"
     "  2  カテゴリデータベースがないか使えない\n"
     "  3  予期しないエラーで終了した\n"
     "\n"
     "使い方: zelvo-search [オプション]\n"
     "\n"
     "オプション:\n"
     "  -h,--help   このヘルプを表示して終了します\n"
     "  --version   バージョンを表示して終了します\n",
     "zelvo-search: opens the window that reads products of the Zelvo marketplace into\n"
     "a CSV file. One window per user: a second start ends at once.\n"
     "\n"
     "Exit codes:\n"
     "  0  ended normally\n"
     "  1  a copy already runs\n"
     "  2  the category database is missing or unusable\n"
     "  3  an unexpected error ended it\n"
     "\n"
     "Usage: zelvo-search [OPTIONS]\n"
     "\n"
     "OPTIONS:\n"
     "  -h,--help   Print this help and exit\n"
     "  --version   Print the version and exit\n"},

    {Msg::kUnknownArguments, "{1} は使えません。使えるオプションは --help で確認してください。",
     "Not understood: {1}. See --help for the options."},
    {Msg::kMissingValue, "{1} の後に値を指定してください。", "{1} needs a value after it."},
    {Msg::kBadCommandLine, "{1} が正しくありません。--help で使い方を確認してください。",
     "{1} is not right; see --help for how to use it."},
    {Msg::kNeedsSubcommand, "{1} harvest または {1} show のどちらかを指定してください。",
     "Give one of the commands: {1} harvest or {1} show."},
    {Msg::kOutRequired, "--out で書き出す CSV ファイルを指定してください。",
     "--out is required: name the CSV file to write."},
    {Msg::kWholeNumberInRange, "{1} {2}: {3} から {4} までの整数を指定してください。",
     "{1} {2}: give a whole number from {3} to {4}."},
    {Msg::kWholeNumberAtLeast0, "{1} {2}: 0 以上の整数を指定してください。",
     "{1} {2}: give a whole number of 0 or more."},
    {Msg::kPriceNotDigits, "{1} {2}: 価格は数字だけで 7 桁まで指定してください (例: 5000)。",
     "{1} {2}: a price is digits only, at most 7 of them (e.g. 5000)."},
    {Msg::kEncodingUnknown, "--encoding {1}: shift-jis または utf-8 を指定してください。",
     "--encoding {1}: give shift-jis or utf-8."},
    {Msg::kWordTooLong, "--word {1}: キーワードは {2} 文字までです。短くしてください。",
     "--word {1}: a keyword has at most {2} characters; shorten it."},
    {Msg::kSellerTooLong, "--seller {1}: {2} 文字までで指定してください。",
     "--seller {1}: give at most {2} characters."},
    {Msg::kSearchOptionsWithSeller,
     "{1} は --seller と一緒には使えません。出品者の取得では検索条件を指定できないので、"
     "どちらかを外してください。",
     "{1} cannot be used with --seller: a seller job takes no search filters. Leave out "
     "one or the other."},
    {Msg::kInfoWithoutSeller,
     "--info は --seller と一緒に指定してください (出品者の何を取得するかの指定です)。",
     "--info needs --seller: it says what to read of the seller's listings."},
    {Msg::kCategoryNotCode,
     "--category {1}: カテゴリのコード (数字) を指定してください。zelvo-catalogue show "
     "で確認できます。",
     "--category {1}: give a category code (digits); zelvo-catalogue show lists them."},
    {Msg::kCategoryNeedsTop,
     "--category には --top-category が必要です。コードは 1 つの上位カテゴリのツリーから探します。",
     "--category needs --top-category: the codes are looked up in the tree of one "
     "top-level category."},
    {Msg::kCategoryNotInTree,
     "--category {1}: 「{2}」の第3階層のカテゴリではありません。zelvo-catalogue show "
     "で確認してください。",
     "--category {1} is not a third-level category of {2}; zelvo-catalogue show lists them."},
    {Msg::kTopCategoryUnknown,
     "--top-category {1}: 上位カテゴリの位置 (0 から {2})、コードまたは名前を指定してください。"
     "zelvo-catalogue show で一覧を確認できます。",
     "--top-category {1}: give a top-level category's position (0 to {2}), code or name; "
     "zelvo-catalogue show lists them."},
    {Msg::kTooManyCategories,
     "注意: カテゴリは最初の 5 つ (ツリーの順) だけを検索します。検索しないカテゴリ: {1}",
     "warning: only the first five categories (in tree order) are searched; not searched: {1}"},
    {Msg::kCaFileUnusable, "--ca-file {1}: {2}。読み取れる PEM ファイルを指定してください。",
     "--ca-file {1}: {2}. Give a readable PEM file."},
    {Msg::kOutUnusable, "--out {1}: {2}。書き込めるフォルダのファイルを指定してください。",
     "--out {1}: {2}. Name a file in a folder you can write to."},
    {Msg::kImagesEmpty, "--images: 商品画像の保存先のフォルダを指定してください。",
     "--images: name the folder to save the pictures in."},
    {Msg::kImagesUnusable, "--images {1}: {2}。書き込める既存のフォルダを指定してください。",
     "--images {1}: {2}. Name an existing folder you can write to."},
    {Msg::kSellerEmpty, "--seller: 出品者ID または出品者ページのアドレスを指定してください。",
     "--seller: give a seller ID or the address of the seller's page."},
    {Msg::kSellerInvalid,
     "--seller {1}: 出品者ID (0 以外の数字) または出品者ページのアドレス (…/buyer/ID.html) を"
     "指定してください。",
     "--seller {1}: give a seller ID (a number other than 0) or the address of the seller's "
     "page (.../buyer/ID.html)."},
    {Msg::kReasonNoSuchFile, "ファイルがありません", "no such file"},
    {Msg::kReasonNotAFile, "ファイルではありません", "not a file"},
    {Msg::kReasonNotReadable, "読み取りが許可されていません", "not readable"},
    {Msg::kReasonNoSuchFolder, "フォルダがありません", "no such folder"},
    {Msg::kReasonNotAFolder, "フォルダではありません", "not a folder"},
    {Msg::kReasonNotWritable, "書き込みが許可されていません", "not writable"},
    {Msg::kReasonIsAFolder, "フォルダです", "it is a folder"},
    {Msg::kDatabaseUnusable,
     "カテゴリデータベース {1} がないか、使えません。--data-dir で db/zlv_data.db のあるフォルダを"
     "指定するか、プログラムを入れ直してください。",
     "The category database {1} is missing or unusable. Name the folder holding "
     "db/zlv_data.db with --data-dir, or install the program again."},
    {Msg::kDatabaseBusy,
     "カテゴリデータベース {1} は他のプログラムが使用中です。しばらく待ってから、もう一度実行して"
     "ください。",
     "The category database {1} is in use by another program. Wait a moment and run the "
     "command again."},

    {Msg::kResumeNoJob,
     "--resume: {1} に未完了の取得がありません (設定ファイル {2} がありません)。"
     "--resume を外して新しく取得してください。",
     "--resume: no unfinished job at {1} (its settings, {2}, are missing). "
     "Start a new job without --resume."},
    {Msg::kResumeDiffers,
     "--resume: 次のオプションが未完了の取得の設定と違います:{1}。外すか同じ値にしてください。",
     "--resume: these options differ from the unfinished job's settings:{1}. Leave them out "
     "or give the same values."},
    {Msg::kStartedOver,
     "注意: {1} の未完了の取得は最初からやり直します (--resume なら続きを取得できました)。",
     "warning: the unfinished job at {1} is started over (--resume would have finished it)."},
    {Msg::kResumeHint, "続きは zelvo-fetch --resume --out {1} で取得できます。",
     "To finish it: zelvo-fetch --resume --out {1}"},
    {Msg::kResumeNotWhole,
     "--resume: 設定ファイル {1} が読めないか、途中で切れているか壊れている (または以前の版が"
     "書いた) ため、未完了の取得を再開できません。{1} を削除して --resume を外して取得し直すか、"
     "別のファイルを指定してください。",
     "--resume: the settings file {1} cannot be read, is cut short or is damaged (or was written "
     "by an earlier version), so the unfinished job cannot be finished. Delete {1} and run the "
     "job again without --resume, or choose another file."},
    {Msg::kResumeOtherFile,
     "--resume: 設定ファイル {1} は {3} ではなく {2} の取得のものです。{1} を削除して --resume "
     "を外して取得し直すか、別のファイルを指定してください。",
     "--resume: the settings file {1} belongs to a job on {2}, not on {3}. Delete {1} and run "
     "the job again without --resume, or choose another file."},
    {Msg::kResumeImages,
     "--resume: 未完了の取得 ({1}) の商品画像保存フォルダ {2}: {3}。書き込める既存のフォルダに"
     "するか、{1} を削除して --resume を外して取得し直してください。",
     "--resume: the picture folder of the unfinished job ({1}), {2}: {3}. Make it an existing "
     "folder you can write to, or delete {1} and run the job again without --resume."},
    {Msg::kJobBusy,
     "--out {1}: 別の取得 (zelvo-fetch またはウィンドウ) がこのファイルに書き込み中です。"
     "その取得が終わるのを待つか、別のファイルを指定してください。",
     "--out {1}: another job (zelvo-fetch or the window) is writing this file now. Wait until "
     "it ends, or choose another file."},
    {Msg::kJobLockFailed,
     "--out: ロックファイル {1} を作れません: {2}。書き込めるフォルダのファイルを指定して"
     "ください。",
     "--out: cannot make the lock file {1}: {2}. Name a file in a folder you can write to."},

    {Msg::kNothingFound, "該当する商品情報は見つかりませんでした。条件を変えてお試しください。",
     "No products matched. Try other search options."},
    {Msg::kUnreachable,
     "サイトへのアクセスができませんでした。\nネットワーク接続とアドレスを確認し、しばらく時間を置"
     "いてから"
     "再度実行してください。",
     "The marketplace could not be reached.\nCheck the network connection and the address, "
     "and try again later."},
    {Msg::kWriteFailed,
     "ファイルを書き込めませんでした。空き容量と書き込みの権限を確認してください。",
     "A file could not be written. Check the free space and the write permission."},
    {Msg::kJobFailed, "予期しないエラーにより取得を中止しました。",
     "An unexpected error ended the job."},
    {Msg::kStopped, "取得を止めました。", "Stopped."},
    {Msg::kPagesChanged, kPagesChangedJa, kPagesChangedEn},
    {Msg::kPagesChangedShort, kPagesChangedStatusJa, kPagesChangedStatusEn},
    {Msg::kCheckPagesHint,
     "どの読み取り規則が合わなくなったかは zelvo-fetch --check-pages で確認できます。",
     "zelvo-fetch --check-pages shows which reader no longer finds its markers."},
    {Msg::kCheckPassed, "すべての読み取り規則が目印を見つけました。",
     "Every reader found its markers."},
    {Msg::kCheckFailed,
     "目印が見つからない読み取り規則があります。ページの形式が変わった可能性があります:",
     "Some readers did not find their markers; the pages seem to have changed:"},
    {Msg::kSummary,
     "{1}行書き込み、応答のない商品ページ {2}件、画像 保存 {3}件・失敗 {4}件、所要時間 {5}、"
     "保存先 {6}",
     "{1} lines written, {2} product pages without an answer, pictures {3} saved and {4} "
     "failed, time {5}, file {6}"},

    {Msg::kProgressLine, "{1} : {2}/{3}件 取得中", "{1}: {2}/{3} products"},
    {Msg::kSellerCaption, "出品者ID [{1}] {2}", "seller {1}, {2}"},
    {Msg::kCurrentItems, "最新商品情報", "current items"},
    {Msg::kSalesRecord, "注文実績情報", "sales record"},
    {Msg::kWaitingFor, "　接続待ち {1}", ", waiting for the marketplace {1}"},
    {Msg::kTimeTaken, "経過 {1}", "{1} taken"},
    {Msg::kTimeLeft, "残り {1}", "{1} left"},

    {Msg::kTopOutOfRange, "--top {1}: 0 から {2} までの位置を指定してください。",
     "--top {1}: give a position from 0 to {2}."},
    {Msg::kHarvestFailed, "カテゴリを取得できませんでした。データベースは変更していません。",
     "The categories could not be harvested; the database is unchanged."},
    {Msg::kNoThirdLevelList,
     "注意: {1} に第3階層の一覧がありません。そのカテゴリはツリーに入れません。",
     "warning: {1} has no third-level list; its category is left out of the tree."},
    {Msg::kHarvestDone, "T02_Category2: {1} 行、T03_Category3: {2} 行",
     "T02_Category2: {1} rows, T03_Category3: {2} rows"},
    {Msg::kHarvestFound, "{1}件", "{1} second-level categories"},
    {Msg::kHarvestPage, "{1}/{2}ページ", "page {1} of {2}"},
    {Msg::kShowPosition, "[{1}] ", "[{1}] "},
};
// This check catches a missing or extra row, but not two rows in the wrong order. Each row carries
// its id so that the order can be compared against the enum.
static_assert(std::size(kRows) == static_cast<size_t>(Msg::kCount),
              "every message needs its row, in the order of Msg");

// -1 means no language has been chosen yet. The other values are the Language enumerators cast to
// int. A SetLanguage call before the first Say skips the environment entirely, and a later one
// replaces the choice.
std::atomic<int> g_language{-1};

// Replaces {1} to {9} with the matching argument; {1} is the first. A placeholder with no argument
// becomes empty text, and extra arguments are ignored. Example: "{1}: {2}/{3} products" with "a",
// "3", "9" gives "a: 3/9 products".
std::string Fill(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a single digit from 1 to 9 between braces counts as a placeholder. "{0}", "{10}", a
        // lone brace, and a brace too close to the end are all copied as they are.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            text[i + 2] == '}') {
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            // Arguments are inserted as given and never scanned again, so braces inside an
            // argument stay literal.
            if (n < args.size()) out += *(args.begin() + n);
            // This skips the digit and the closing brace. The loop's own ++i then moves past the
            // opening brace.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

Language LanguageFromEnvironment() {
    // Only the first variable that is set and not empty decides. For example, LC_ALL=C gives
    // English even when LANG is ja_JP.UTF-8.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        // Only the first two letters are compared, so "ja_JP.UTF-8" and "ja" both give Japanese,
        // and every other value gives English.
        return std::string_view(value).substr(0, 2) == "ja" ? Language::kJapanese
                                                            : Language::kEnglish;
    }
    // None set (as on Windows): the user's display language, where the
    // system keeps one.
    return platform::UserInterfaceLanguage().substr(0, 2) == "ja" ? Language::kJapanese
                                                                  : Language::kEnglish;
}

Language CurrentLanguage() {
    // The first call resolves the language and stores it, so the environment is read at most once
    // per stored value. Later calls just load the atomic.
    int language = g_language.load();
    if (language < 0) {
        language = static_cast<int>(LanguageFromEnvironment());
        g_language.store(language);
    }
    return static_cast<Language>(language);
}

void SetLanguage(Language language) {
    g_language.store(static_cast<int>(language));
}

// id must be below kCount; the index is not checked against the table.
const MessageRow& MessageRowOf(Msg id) {
    return kRows[static_cast<size_t>(id)];
}

std::string SayIn(Language language, Msg id, std::initializer_list<std::string_view> args) {
    const MessageRow& row = MessageRowOf(id);
    // Any language other than kJapanese gets the English column.
    return Fill(language == Language::kJapanese ? row.ja : row.en, args);
}

std::string Say(Msg id, std::initializer_list<std::string_view> args) {
    return SayIn(CurrentLanguage(), id, args);
}

std::string SayDatabaseProblem(std::string_view file, bool busy, std::string_view why) {
    // The file name fills {1} in both messages.
    std::string message = Say(busy ? Msg::kDatabaseBusy : Msg::kDatabaseUnusable, {file});
    // Without a reason from the database, the message ends after the sentence. With one, the
    // reason follows on its own line in parentheses.
    if (!why.empty()) message.append("\n(").append(why).append(")");
    return message;
}

}  // namespace zelvo
