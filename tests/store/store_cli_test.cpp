// trevolo-cli store on both engines: set-up, loading files twice, export,
// verify, limit sets pushed with lots, and every kind of bad input ending with status 2 and a Japanese
// reason, leaving nothing behind.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "../tools/cli_support.h"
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
StoreLocation LoginAs(const StoreLocation& where, const std::string& role)
{
    static int serial = 0;
    StoreLocation login = where;
    login.user = "cli" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    EXPECT_EQ(Exec(where, {"CREATE ROLE " + login.user + " LOGIN IN ROLE " + role}), "");
    return login;
}

// Typed limits: X centre 10 with σ 0.1, R centre 0.05 with +3σ 0.15.
const char* const kTypedLimits =
    R"({"editUcl3": "10.3", "editUcl2": "10.2", "editUcl1": "10.1", "editXcl": "10.0", "editLcl1": "9.9",
        "editLcl2": "9.8", "editLcl3": "9.7", "editRcl": "0.05", "editRsUcl3": "0.15"})";

// count lots that no rule minds against kTypedLimits (means 10.02 and 9.98
// in turn, ranges 0.02 and 0.08 in turn), then the extra lots.
std::string QuietLots(int count, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> lots;
    for (int i = 1; i <= count; ++i)
        lots.push_back("K" + std::to_string(i) +
                       (i % 2 ? ",10.010,10.030,10.020,10.020,10.020" : ",9.940,10.020,9.980,9.980,9.980"));
    lots.insert(lots.end(), extra.begin(), extra.end());
    return ExchangeCsv(kHeader, lots, 5);
}

nlohmann::json Json(const std::string& text)
{
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}

// Limits pushed by a role that may not, two ways of limits at once, or a
// limits file that is missing or wrong: status 2, the reason, and nothing of
// the lots or the limits stored.
TEST_P(StoreCliTest, PushWithWrongLimitsStoresNothing)
{
    CliTempDir dir;
    QTemporaryDir tmp;
    const StoreLocation where = FreshStore(GetParam(), tmp);
    const std::string db = where.text();
    const std::string lots = dir.write("lots.csv", QuietLots(8));
    const std::string limits = dir.write("limits.json", kTypedLimits);
    struct Case {
        std::vector<std::string> options;
        const char* says;
    };
    std::vector<Case> cases = {
        {{"--limits", limits, "--limit-method", "sigma"}, "コマンドラインの指定が正しくありません"},
        {{"--limit-method", "median"}, "コマンドラインの指定が正しくありません"},
        {{"--limits", dir.file("none.json")}, "none.json"},
        {{"--limits", dir.write("prose.json", "not json")}, "管理限界値の指定が正しくありません"},
        {{"--limits", dir.write("field.json", R"({"editUcl3": "ten"})")}, "管理限界値の指定が正しくありません"},
        {{"--limits", dir.write("name.json", R"({"editUcl9": "1"})")}, "管理限界値の指定が正しくありません"},
        {{"--limits", dir.file("")}, "--limits"},
    };
    if (GetParam() == Engine::Postgres) {
        const std::string inspector = LoginAs(where, "trevolo_inspector").text();
        cases.push_back({{"--limits", limits, "--db", inspector}, "権限がありません"});
        cases.push_back({{"--limit-method", "sigma", "--db", inspector}, "何も登録していません"});
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = {"store", "push", lots};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (std::find(args.begin(), args.end(), "--db") == args.end())
            args.insert(args.end(), {"--db", db});
        const auto r = RunCli(args, dir);
        EXPECT_EQ(r.status, 2) << c.says << "\n" << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(StoredCounts(db).all, 0u) << c.says;
        std::string error;
        auto store = PlantStore::open(where, error);
        std::vector<LimitSet> sets;
        ASSERT_TRUE(store && store->limitHistory(kShaft, sets)) << error;
        EXPECT_TRUE(sets.empty()) << c.says;
    }
}

// The limits computed for a push are those judge computes from the same
// file, by either method, in force from the pushed lots on.
TEST_P(StoreCliTest, PushComputesTheLimitsJudgeComputes)
{
    CliTempDir dir;
    QTemporaryDir tmp;
    const StoreLocation where = FreshStore(GetParam(), tmp);
    const std::string file = dir.write("lots.csv", ExchangeCsv(kHeader, Lots(30, 5), 5));
    struct Case {
        const char* method;
        const char* stored;  // the method's name in the store
    };
    const std::vector<Case> cases = {{"sigma", "３シグマ法"}, {"coefficient", "係数法（JIS Z 9020-2）"}};
    size_t sets = 0;
    for (const Case& c : cases) {
        const auto judged = RunCli({"judge", "--json", "--limit-method", c.method, file}, dir);
        const nlohmann::json limits = Json(judged.out)["files"][0]["sheets"][0]["limits"];
        const auto pushed =
            RunCli({"store", "push", file, "--db", where.text(), "--limit-method", c.method}, dir);
        EXPECT_EQ(pushed.status, 0) << pushed.err;
        std::string error;
        auto store = PlantStore::open(where, error);
        std::vector<LimitSet> history;
        LotHistory lots;
        ASSERT_TRUE(store && store->limitHistory(kShaft, history) && store->allLots(kShaft, lots)) << error;
        ASSERT_EQ(history.size(), ++sets) << c.method;
        EXPECT_EQ(history.back().method, c.stored);
        for (int i = 0; i < kLimitFields; ++i)
            EXPECT_EQ(history.back().values[static_cast<size_t>(i)], limits[kLimitFieldNames[static_cast<size_t>(i)]])
                << c.method << " " << kLimitFieldNames[static_cast<size_t>(i)];
        // The first push's lots are judged against its set.
        ASSERT_EQ(lots.lots.size(), 30u);
        EXPECT_LE(history.front().effectiveFrom, lots.lots.front().publishedAt);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreCliTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

}  // namespace
}  // namespace trevolo::test
