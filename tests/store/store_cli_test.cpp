// trevolo-cli store on both engines: set-up, loading files twice, export,
// verify, limit sets pushed with lots, the alarms and notes listed and
// exported, and every kind of bad input ending with status 2 and a Japanese
// reason, leaving nothing behind.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "../tools/cli_support.h"
#include "cli_watch.h"
#include "exchange/csv_reader.h"
#include "store_test_support.h"

namespace trevolo::test {
namespace {

using trevolo::testing::CliTempDir;
using trevolo::testing::ExchangeCsv;
using trevolo::testing::RunCli;

const std::vector<std::string> kHeader = {"軸", "研削", "1号機", "外径", "mm", "公差規格", "3", "10.050", "9.950"};
const Characteristic kShaft{"軸", "研削", "1号機", "外径"};

// Lots "K1".."Kcount" of n values each.
std::vector<std::string> Lots(int count, int n)
{
    std::vector<std::string> lots;
    for (int i = 1; i <= count; ++i) {
        std::string l = "K" + std::to_string(i);
        for (int c = 0; c < n; ++c)
            l += ",10.0" + std::to_string((i + c) % 10);
        lots.push_back(l);
    }
    return lots;
}

// The store's characteristics, and the current lots of kShaft, all its lots
// with the superseded ones, and the most values a lot has.
struct Counts {
    size_t characteristics = 0, current = 0, all = 0;
    std::int32_t widest = 0;
};
Counts StoredCounts(const std::string& db)
{
    StoreLocation where;
    std::string error;
    EXPECT_TRUE(StoreLocation::parse(db, where, error)) << error;
    auto store = PlantStore::open(where, error);
    Counts n;
    std::vector<CharacteristicSummary> list;
    LotHistory h;
    std::vector<StoredLot> all;
    if (!store || !store->characteristics("", list) || !store->allLots(kShaft, h) ||
        !store->lotsAfter(h.characteristicId, 0, all))
        return n;
    n = {list.size(), h.lots.size(), h.characteristicId ? all.size() : 0, 0};
    for (const StoredLot& l : h.lots)
        n.widest = std::max(n.widest, l.valueCount);
    return n;
}

class StoreCliTest : public ::testing::TestWithParam<Engine> {};

TEST_P(StoreCliTest, CommandsAndStatuses)
{
    CliTempDir dir;
    QTemporaryDir unused;
    const std::string db = GetParam() == Engine::Postgres ? FreshDatabase().text() : "sqlite:" + dir.file("p.sqlite");
    const std::string sample = TREVOLO_SOURCE_DIR "/Sample Files/01_stable_XbarR.csv";
    const std::string out = dir.file("out.csv");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;  // in standard output, or in standard error for status 2
    };
    const std::vector<Case> cases = {
        {{"store", "verify", "--db", "sqlite:" + dir.file("missing.sqlite")}, 2, "データベースファイルがありません"},
        {{"store", "verify", "--db", db}, 2, GetParam() == Engine::Postgres ? "store init" : "ファイルがありません"},
        {{"store", "init", "--db", db}, 0, "準備しました"},
        {{"store", "init", "--db", db}, 0, "最新です"},
        {{"store", "push", sample, "--db", db}, 0, "25 ロットを登録しました"},
        {{"store", "push", sample, "--db", db}, 0, "25 ロットは登録済み"},
        {{"store", "push", dir.file("none.csv"), "--db", db}, 2, "none.csv"},
        {{"store", "export", "--db", db, "--characteristic", "シャフトA", "旋削", "NC旋盤2号機", "外径", out},
         0,
         "25 ロットを書き出しました"},
        {{"store", "export", "--db", db, "--characteristic", "a", "b", "c", "d", dir.file("x.csv")},
         2,
         "特性はデータベースにありません"},
        {{"store", "alarms", "--db", db, "--characteristic", "a", "b", "c", "d"}, 2, "特性はデータベースにありません"},
        {{"store", "notes", "--db", db}, 2, "--characteristic is required"},
        {{"store", "verify", "--db", db}, 0, "改ざんはありません"},
        {{"store", "verify", "--db", "postgresql://u:secret@127.0.0.1/x"}, 2, "パスワードはURLに書けません"},
        {{"store", "verify", "--db", "postgresql://nobody@127.0.0.1:1/x"}, 2, "接続できません"},
        {{"store", "verify", "--db", "mysql://h/x"}, 2, "URLが正しくありません"},
        {{"store", "verify"}, 2, "コマンドラインの指定が正しくありません"},
    };
    for (const Case& c : cases) {
        const auto r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args.back() << "\n" << r.err;
        EXPECT_NE((c.status == 2 ? r.err : r.out).find(c.says), std::string::npos)
            << c.args[1] << ": " << r.out << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.sqlite")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.csv")));
    std::ifstream exported(out);
    std::string line;
    int lines = 0;
    while (std::getline(exported, line))
        ++lines;
    EXPECT_EQ(lines, 3 + 25);
}

// Files that are not of the exchange layout are refused, naming the file and
// the row, and store nothing; files that are store every lot and value.
TEST_P(StoreCliTest, PushTakesOnlyTheLayoutAndTakesItWhole)
{
    CliTempDir dir;
    const std::string db = GetParam() == Engine::Postgres ? FreshDatabase().text() : "sqlite:" + dir.file("p.sqlite");
    ASSERT_EQ(RunCli({"store", "init", "--db", db}, dir).status, 0);
    std::string noise;
    for (unsigned x = 12345, i = 0; i < 4096; ++i)
        noise += static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    std::filesystem::copy_file("/bin/true", dir.file("tool.csv"));
    const std::string good = dir.write("good.csv", ExchangeCsv(kHeader, Lots(10, 5), 5));
    std::vector<std::string> badRow = Lots(10, 5);
    badRow[4] = "K5,10.001,1O.002,10.003,10.004,10.005";
    struct Case {
        std::vector<std::string> files;
        const char* says;
    };
    const std::vector<Case> junk = {
        {{dir.write("noise.csv", noise)}, "noise.csv: 1 行目"},
        {{dir.write("image.csv", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01", 19))}, "image.csv: 1 行目"},
        {{dir.file("tool.csv")}, "tool.csv: 1 行目"},
        {{dir.write("prose.txt", "Dear plant,\r\nthese are not lots, only words.\r\n")}, "prose.txt: 1 行目"},
        {{dir.write("row.csv", ExchangeCsv(kHeader, badRow, 5))}, "row.csv: 9 行目 3 列目: '1O.002'"},
        // A good file with a bad one: nothing of either.
        {{good, dir.file("prose.txt")}, "prose.txt: 1 行目"},
    };
    for (const Case& c : junk) {
        std::vector<std::string> args = {"store", "push", "--db", db};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const auto r = RunCli(args, dir);
        EXPECT_EQ(r.status, 2) << c.says << "\n" << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(StoredCounts(db).characteristics, 0u) << c.says;
    }

    // 1200 lots of 110 values, beyond a sheet's 1000 by 100.
    const auto r = RunCli({"store", "push", "--db", db, dir.write("big.csv", ExchangeCsv(kHeader, Lots(1200, 110), 110))},
                          dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1200 ロットを登録しました"), std::string::npos) << r.out;
    const Counts n = StoredCounts(db);
    EXPECT_EQ(n.current, 1200u);
    EXPECT_EQ(n.widest, 110);
}

// Pushing a file again stores only what changed: an edited lot as a
// correction of the stored one, a lot left out of the file as it is.
TEST_P(StoreCliTest, PushKeepsHistoryTrue)
{
    CliTempDir dir;
    const std::string db = GetParam() == Engine::Postgres ? FreshDatabase().text() : "sqlite:" + dir.file("p.sqlite");
    ASSERT_EQ(RunCli({"store", "init", "--db", db}, dir).status, 0);
    std::vector<std::string> lots = Lots(10, 5);
    const std::string same = ExchangeCsv(kHeader, lots, 5);
    lots[4] = "K5,9.999,10.002,10.003,10.004,10.005";
    const std::string edited = ExchangeCsv(kHeader, lots, 5);
    const std::string shifted = ExchangeCsv(kHeader, std::vector<std::string>(lots.begin() + 1, lots.end()), 5);
    // A lot without a label is known by its row.
    lots[9] = ",10.001,10.002";
    const std::string unlabelled = ExchangeCsv(kHeader, lots, 5);
    lots[9] = ",10.001,10.003";
    const std::string unlabelledEdited = ExchangeCsv(kHeader, lots, 5);
    struct Case {
        std::string file, station;
        size_t current, all;
        const char* says;
    };
    const std::vector<Case> cases = {
        {same, "st1", 10, 10, "10 ロットを登録しました"},
        {same, "st1", 10, 10, "10 ロットは登録済み"},
        {edited, "st1", 10, 11, "訂正 1 ロット"},
        {shifted, "st1", 10, 11, "0 ロットを登録しました"},
        // Another station's lots are its own.
        {unlabelled, "st2", 20, 21, "10 ロットを登録しました"},
        {unlabelledEdited, "st2", 20, 22, "訂正 1 ロット"},
    };
    int step = 0;
    for (const Case& c : cases) {
        const std::string file = dir.write("lots" + std::to_string(++step) + ".csv", c.file);
        const auto r = RunCli({"store", "push", "--db", db, "--station", c.station, file}, dir);
        EXPECT_EQ(r.status, 0) << step << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << step << ": " << r.out;
        const Counts n = StoredCounts(db);
        EXPECT_EQ(n.current, c.current) << "step " << step;
        EXPECT_EQ(n.all, c.all) << "step " << step;
    }
}

// A login of the server that is a member of a store role.
std::string LoginAs(const StoreLocation& where, const std::string& role)
{
    static int serial = 0;
    StoreLocation login = where;
    login.user = "cli" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    EXPECT_EQ(Exec(where, {"CREATE ROLE " + login.user + " LOGIN IN ROLE " + role}), "");
    return login.text();
}

// Typed limits: X centre 10 with σ 0.1, R centre 0.05 with +3σ 0.15.
const char* const kTypedLimits =
    R"({"editUcl3": "10.3", "editUcl2": "10.2", "editUcl1": "10.1", "editXcl": "10.0", "editLcl1": "9.9",
        "editLcl2": "9.8", "editLcl3": "9.7", "editRcl": "0.05", "editRsUcl3": "0.15"})";

// Eight lots no rule minds against kTypedLimits (means 10.02 and 9.98 in
// turn, ranges 0.02 and 0.08 in turn), then the extra ones.
std::string QuietLots(std::vector<std::string> extra = {})
{
    for (int i = 8; i >= 1; --i)
        extra.insert(extra.begin(), "K" + std::to_string(i) +
                                        (i % 2 ? ",10.010,10.030,10.020,10.020,10.020" : ",9.940,10.020,9.980,9.980,9.980"));
    return ExchangeCsv(kHeader, extra, 5);
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rules in the words of the rule dialog, with the run lengths in force.
TEST(StoreCliWords, RuleCaptionsCarryTheRunLengths)
{
    RuleOptions changed = RuleOptions::Defaults();
    changed.sameSideRun = 7;
    changed.beyond1SigmaBlock = 9;
    changed.beyond1SigmaHits = 8;
    const std::vector<std::tuple<int, RuleOptions, const char*>> cases = {
        {2, RuleOptions::Defaults(), "9点が中心値に対して同じ側にある"},
        {2, changed, "7点が中心値に対して同じ側にある"},
        {5, RuleOptions::Defaults(), "連続する3点中、2点が > 2シグマ"},
        {6, changed, "連続する9点中、8点が > 1シグマ"},
    };
    for (const auto& [rule, options, caption] : cases)
        EXPECT_EQ(cli::RuleCaptionText(rule, options), caption) << rule;
}

// An engineer pushes lots with typed limits, an inspector a lot beyond them:
// the alarm is listed with its rule and lot; its answer and the lots' notes,
// texts with quotes, commas and line breaks, come back exactly in the JSON
// and in the files written beside an export.
TEST_P(StoreCliTest, PushedLimitsJudgeTheLotsAndTheWatchesAreListed)
{
    CliTempDir dir;
    QTemporaryDir tmp;
    const StoreLocation where = FreshStore(GetParam(), tmp);
    const bool pg = GetParam() == Engine::Postgres;
    const std::string engineer = pg ? LoginAs(where, "trevolo_engineer") : where.text();
    const std::string inspector = pg ? LoginAs(where, "trevolo_inspector") : where.text();
    const std::string limits = dir.write("limits.json", kTypedLimits);
    const std::string quiet = dir.write("quiet.csv", QuietLots());
    const std::string beyond = dir.write("beyond.csv", QuietLots({"K9,10.500,10.500,10.500,10.500,10.500"}));
    // Runs the tool as the inspector (unless --db is given) and returns its
    // output; --characteristic names kShaft.
    auto run = [&](std::vector<std::string> args, bool shaft = false) {
        if (shaft)
            args.insert(args.begin() + 2, {"--characteristic", kShaft.product, kShaft.process, kShaft.machine,
                                           kShaft.item});
        if (std::find(args.begin(), args.end(), "--db") == args.end())
            args.insert(args.end(), {"--db", inspector});
        const auto r = RunCli(args, dir);
        EXPECT_EQ(r.status, 0) << args[1] << "\n" << r.err;
        return r.out;
    };
    const std::vector<std::pair<std::vector<std::string>, const char*>> steps = {
        {{"store", "push", quiet, "--db", engineer, "--limits", limits}, "「外径」の管理限界 (指定管理値) を登録しました"},
        {{"store", "alarms"}, "アラーム 0 件 (未対応 0 件)"},
        {{"store", "push", beyond}, "1 ロットを登録しました (8 ロットは登録済み)"},
        {{"store", "alarms", "--open"}, "X① 1点が管理限界線(3シグマ)を超えている  ロット「K9」"},
        {{"store", "push", quiet, "--db", engineer, "--limits", limits}, "管理限界 (指定管理値) は登録済みです"},
    };
    for (const auto& [args, says] : steps)
        EXPECT_NE(run(args).find(says), std::string::npos) << says;

    const nlohmann::json found = nlohmann::json::parse(run({"store", "alarms", "--open", "--json"}, true));
    ASSERT_EQ(found["alarms"].size(), 1u) << found.dump();
    const nlohmann::json alarm = found["alarms"][0];
    EXPECT_EQ(alarm["rule"], 1);
    EXPECT_EQ(alarm["lot"], "K9");
    EXPECT_EQ(alarm["characteristic"]["item"], kShaft.item);
    EXPECT_TRUE(alarm["open"].get<bool>());

    const std::string hostile = "工具交換, \"3\" 番\n次の\r\n行\t,,\\";
    std::string error;
    auto store = PlantStore::open(where, error);
    ASSERT_TRUE(store) << error;
    AlarmAnswer answer{0, alarm["seq"].get<std::int64_t>(), "その他: " + hostile, "調整", hostile, {}, 0};
    ASSERT_TRUE(store->answerAlarm(answer)) << store->lastError();
    ASSERT_TRUE(store->addNote(alarm["lotId"].get<std::string>(), hostile)) << store->lastError();
    ASSERT_TRUE(store->addNote(alarm["lotIds"][0].get<std::string>(), "\"")) << store->lastError();

    EXPECT_EQ(nlohmann::json::parse(run({"store", "alarms", "--open", "--json"}, true))["alarms"].size(), 0u);
    const nlohmann::json answered = nlohmann::json::parse(run({"store", "alarms", "--json"}))["alarms"];
    ASSERT_EQ(answered.size(), 1u);
    ASSERT_EQ(answered[0]["answers"].size(), 1u);
    EXPECT_EQ(answered[0]["answers"][0]["cause"], answer.cause);
    EXPECT_EQ(answered[0]["answers"][0]["comment"], hostile);
    const nlohmann::json notes = nlohmann::json::parse(run({"store", "notes", "--json"}, true))["notes"];
    ASSERT_EQ(notes.size(), 2u) << notes.dump();
    EXPECT_EQ(notes[0]["note"], hostile);
    EXPECT_EQ(notes[0]["lot"], "K9");
    EXPECT_EQ(notes[1]["note"], "\"");

    EXPECT_NE(run({"store", "export", dir.file("shaft.csv")}, true).find("アラーム 1 件 (対応 1 件) を書き出しました"),
              std::string::npos);
    // The files hold the texts quoted with their quotes doubled and every
    // character kept; a CSV import reads the rows back (CR LF as one line
    // break, as spreadsheets read it).
    const std::string quoted = "\"工具交換, \"\"3\"\" 番\n次の\r\n行\t,,\\\"";
    std::string read = hostile;
    read.erase(read.find('\r'), 1);
    for (const char* name : {"shaft_notes.csv", "shaft_alarms.csv"})
        EXPECT_NE(FileBytes(dir.file(name)).find("," + quoted + ","), std::string::npos) << name;
    const std::vector<CsvRow> notesCsv = ParseCsvText(FileBytes(dir.file("shaft_notes.csv")));
    const std::vector<CsvRow> alarmsCsv = ParseCsvText(FileBytes(dir.file("shaft_alarms.csv")));
    ASSERT_EQ(notesCsv.size(), 3u + 2u);
    ASSERT_EQ(alarmsCsv.size(), 3u + 1u);
    EXPECT_EQ(notesCsv[3][2], "K9");
    EXPECT_EQ(notesCsv[3][3], read);
    EXPECT_EQ(alarmsCsv[3][1], "X①");
    EXPECT_EQ(alarmsCsv[3][4], "K9");
    EXPECT_EQ(alarmsCsv[3][10], "その他: " + read);
}

// The rules a characteristic's alarms are found with: shown as defaults,
// stored by an engineer only, a wrong file refused with the value named, and
// the stored rules the ones publishing judges with.
TEST_P(StoreCliTest, RulesAreKeptByAnEngineerAndJudgeThePublishedLots)
{
    CliTempDir dir;
    QTemporaryDir tmp;
    const StoreLocation where = FreshStore(GetParam(), tmp);
    const bool pg = GetParam() == Engine::Postgres;
    const std::string engineer = pg ? LoginAs(where, "trevolo_engineer") : where.text();
    const std::string inspector = pg ? LoginAs(where, "trevolo_inspector") : where.text();
    const std::vector<std::string> shaft = {"--characteristic", kShaft.product, kShaft.process, kShaft.machine,
                                            kShaft.item};
    struct Row {
        std::string db, set;
        int status;
        const char* says;
    };
    const std::vector<Row> rows = {
        {inspector, "", 0, "既定値"},
        {engineer, R"({"rules": {"beyondLimits": false, "trendRun": 7}, "spread": "R"})", 0, "判定ルールを登録しました"},
        {pg ? inspector : "", R"({"rules": {"trendRun": 5}})", 2, "技術者ロール"},
        {engineer, R"({"rules": {"sameSides": false}})", 2, "「sameSides」はありません"},
        {engineer, R"({"rules": {"sameSide": 1}})", 2, "true か false"},
        {engineer, R"({"rules": {"trendRun": 99}})", 2, "「trendRun」の値 99 は使えません (4、5、6、7、8 のどれか)"},
        {engineer, R"({"rules": {"beyond1SigmaBlock": 5, "beyond1SigmaHits": 6}})", 2, "beyond1SigmaHits 以上"},
        {engineer, "[1, 2]", 2, "JSON として読めません"},
    };
    for (const Row& r : rows) {
        if (r.db.empty())
            continue;
        std::vector<std::string> args = {"store", "rules", "--db", r.db};
        args.insert(args.end(), shaft.begin(), shaft.end());
        if (!r.set.empty())
            args.insert(args.end(), {"--set", dir.write("rules.json", r.set)});
        const auto run = RunCli(args, dir);
        EXPECT_EQ(run.status, r.status) << r.set << "\n" << run.err;
        EXPECT_NE((run.out + run.err).find(r.says), std::string::npos) << r.set << "\n" << run.out << run.err;
    }
    std::vector<std::string> show = {"store", "rules", "--json", "--db", inspector};
    show.insert(show.end(), shaft.begin(), shaft.end());
    const nlohmann::json shown = nlohmann::json::parse(RunCli(show, dir).out);
    EXPECT_TRUE(shown["stored"].get<bool>());
    EXPECT_EQ(shown["rules"]["beyondLimits"], false);
    EXPECT_EQ(shown["rules"]["trendRun"], 7);
    EXPECT_EQ(shown["rules"]["beyond1SigmaBlock"], 5);
    EXPECT_EQ(shown["spread"], "R");

    // With rule ① off, a lot beyond the limits raises no alarm.
    const std::string limits = dir.write("limits.json", kTypedLimits);
    ASSERT_EQ(RunCli({"store", "push", dir.write("quiet.csv", QuietLots()), "--db", engineer, "--limits", limits}, dir)
                  .status,
              0);
    ASSERT_EQ(RunCli({"store", "push", dir.write("beyond.csv", QuietLots({"K9,10.500,10.500,10.500,10.500,10.500"})),
                      "--db", inspector},
                     dir)
                  .status,
              0);
    EXPECT_NE(RunCli({"store", "alarms", "--db", inspector}, dir).out.find("アラーム 0 件"), std::string::npos);
}

// Limits pushed by a role that may not, two ways of limits at once, or a
// limits file that is missing or wrong: status 2, the reason, and nothing of
// the lots or the limits stored.
TEST_P(StoreCliTest, PushWithWrongLimitsStoresNothing)
{
    CliTempDir dir;
    QTemporaryDir tmp;
    const StoreLocation where = FreshStore(GetParam(), tmp);
    const std::string lots = dir.write("lots.csv", QuietLots());
    const std::string limits = dir.write("limits.json", kTypedLimits);
    std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
        {{"--limits", limits, "--limit-method", "sigma"}, "コマンドラインの指定が正しくありません"},
        {{"--limits", dir.file("none.json")}, "none.json"},
        {{"--limits", dir.write("prose.json", "not json")}, "管理限界値の指定が正しくありません"},
        {{"--limits", dir.write("field.json", R"({"editUcl3": "ten"})")}, "管理限界値の指定が正しくありません"},
        {{"--limits", dir.write("name.json", R"({"editUcl9": "1"})")}, "管理限界値の指定が正しくありません"},
        {{"--limits", dir.file("")}, "--limits"},
    };
    if (GetParam() == Engine::Postgres) {
        const std::string inspector = LoginAs(where, "trevolo_inspector");
        cases.push_back({{"--limits", limits, "--db", inspector}, "権限がありません"});
        cases.push_back({{"--limit-method", "sigma", "--db", inspector}, "何も登録していません"});
    }
    for (const auto& [options, says] : cases) {
        std::vector<std::string> args = {"store", "push", lots};
        args.insert(args.end(), options.begin(), options.end());
        if (std::find(args.begin(), args.end(), "--db") == args.end())
            args.insert(args.end(), {"--db", where.text()});
        const auto r = RunCli(args, dir);
        EXPECT_EQ(r.status, 2) << says << "\n" << r.out;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        // No characteristic: neither a limit set nor a lot.
        EXPECT_EQ(StoredCounts(where.text()).characteristics, 0u) << says;
    }
}

// The limits computed for a push are those judge computes from the same
// file, by either method, for the chart of the characteristic's rule
// settings, in force from the pushed lots on.
TEST_P(StoreCliTest, PushComputesTheLimitsJudgeComputes)
{
    CliTempDir dir;
    QTemporaryDir tmp;
    const StoreLocation where = FreshStore(GetParam(), tmp);
    const std::string file = dir.write("lots.csv", ExchangeCsv(kHeader, Lots(30, 5), 5));
    // The method, the second chart of the rule settings and judge's chart.
    const std::vector<std::array<std::string, 3>> cases = {
        {"sigma", "", "xbar-r"}, {"coefficient", "", "xbar-r"}, {"sigma", "S", "xbar-s"}};
    std::string error;
    auto store = PlantStore::open(where, error);
    ASSERT_TRUE(store) << error;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [method, spread, chart] = cases[i];
        RuleSetting setting = DefaultRuleSetting();
        setting.spread = spread;
        ASSERT_TRUE(store->setRuleSetting(kShaft, setting)) << store->lastError();
        const nlohmann::json limits = nlohmann::json::parse(
            RunCli({"judge", "--json", "--chart", chart, "--limit-method", method, file}, dir).out)["files"][0]
                                                                                                ["sheets"][0]["limits"];
        const auto pushed = RunCli({"store", "push", file, "--db", where.text(), "--limit-method", method}, dir);
        EXPECT_EQ(pushed.status, 0) << pushed.err;
        std::vector<LimitSet> history;
        LotHistory lots;
        ASSERT_TRUE(store->limitHistory(kShaft, history) && store->allLots(kShaft, lots)) << store->lastError();
        ASSERT_EQ(history.size(), i + 1) << method;
        EXPECT_EQ(history.back().method, method == "sigma" ? "３シグマ法" : "係数法（JIS Z 9020-2）");
        for (size_t f = 0; f < kLimitFields; ++f)
            EXPECT_EQ(history.back().values[f], limits[kLimitFieldNames[f]]) << method << " " << kLimitFieldNames[f];
        // The first push's lots are judged against its set.
        ASSERT_EQ(lots.lots.size(), 30u);
        EXPECT_LE(history.front().effectiveFrom, lots.lots.front().publishedAt);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreCliTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

}  // namespace
}  // namespace trevolo::test
