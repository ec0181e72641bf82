// The direction of the layers, read from the #include lines of the sources: host, then
// editor, approval, search and print, then data, then state, then platform. A folder
// includes its own headers and those of lower levels only; the folders of one level do not
// include each other; the layers below the windows include no widget header.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = CORVANE_SOURCE_DIR;
const fs::path kQtWidgets = CORVANE_QT_WIDGETS_DIR;

struct Unit {
    std::string folder;  // below the source root
    int level;
    // Folders of a lower level it must not include all the same, and why.
    std::set<std::string> never = {};
    std::string neverWhy = {};
    // Folders of its own level it may include.
    std::set<std::string> peers = {};
    bool widgetFree = false;
};

const std::set<std::string> kWidgetLibraries = {"src/platform/ui", "src/platform/report"};
const char* const kBelowTheWindows = "pulls the widget library below the windows";
// The stand-in host loads the module as the MIS does and knows only the record it hands over.
const std::set<std::string> kModuleInsides = {"src/host",   "src/editor", "src/approval",
                                              "src/search", "src/print",  "src/data"};

// The client layer, the prompt interface and the rounding of money stand alone; sql/sqlite,
// the embedded engine's procedures, is of the platform's level and builds on the client
// layer. Editor, approval, search and print are peers: none includes another.
const std::vector<Unit> kUnits = {
    {"src/platform/db", 0, {}, {}, {}, true},
    {"src/platform/prompt", 0, {}, {}, {}, true},
    {"src/platform/money", 0, {}, {}, {}, true},
    {"src/platform/ui",
     0,
     {},
     {},
     {"src/platform/db", "src/platform/prompt", "src/platform/report", "src/platform/money"}},
    {"src/platform/report",
     0,
     {},
     {},
     {"src/platform/db", "src/platform/prompt", "src/platform/ui", "src/platform/money"}},
    {"sql/sqlite", 0, {}, {}, {"src/platform/db"}},
    {"src/state", 1, kWidgetLibraries, kBelowTheWindows, {}, true},
    {"src/data", 2, kWidgetLibraries, kBelowTheWindows, {}, true},
    {"src/approval", 3},
    {"src/search", 3},
    {"src/print", 3},
    {"src/editor", 3},
    {"src/host", 4},
    {"apps/db", 5},
    // The host makes the user's demo company with the database tool's seed.
    {"apps/host",
     5,
     kModuleInsides,
     "the stand-in host knows the module only by its exports",
     {"apps/db"}},
};

const Unit* unitOf(const fs::path& file) {
    const std::string rel = file.lexically_normal().lexically_relative(kRoot).generic_string();
    const Unit* best = nullptr;
    for (const Unit& u : kUnits) {
        if (rel.rfind(u.folder + "/", 0) == 0 && (!best || u.folder.size() > best->folder.size()))
            best = &u;
    }
    return best;
}

bool isSource(const fs::path& p) {
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".cpp", ".cc", ".cxx"};
    return kExtensions.count(p.extension().string()) > 0;
}

std::set<std::string> headerNames(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::is_directory(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) names.insert(e.path().filename().string());
    return names;
}

// Every header of the widgets module, and of print support, which is built on it; the few
// lower-case headers the widgets module keeps for classes that moved to QtGui are not.
const std::set<std::string>& widgetHeaders() {
    static const std::set<std::string> names = [] {
        std::set<std::string> out = headerNames(kQtWidgets);
        for (const std::string& n : headerNames(kQtWidgets.parent_path() / "QtPrintSupport"))
            out.insert(n);
        for (const std::string& n : headerNames(kQtWidgets.parent_path() / "QtGui")) out.erase(n);
        return out;
    }();
    return names;
}

bool isWidgetHeader(const std::string& name) {
    if (name.rfind("QtWidgets/", 0) == 0 || name.rfind("QtPrintSupport/", 0) == 0) return true;
    const std::string base = fs::path(name).filename().string();
    if (base.rfind("ui_", 0) == 0 && fs::path(name).extension() == ".h") return true;  // a form
    return name.find('/') == std::string::npos && widgetHeaders().count(name) > 0;
}

struct Include {
    fs::path file;
    int line;
    std::string text;  // as written, with its quotes or brackets
    std::string name;
    bool quoted;
};

std::vector<fs::path> sources() {
    std::vector<fs::path> out;
    for (const char* top : {"src", "apps", "sql/sqlite"}) {
        for (const auto& e : fs::recursive_directory_iterator(kRoot / top))
            if (e.is_regular_file() && isSource(e.path())) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Include> includesOf(const fs::path& file) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (std::regex_search(line, m, kInclude))
            out.push_back(
                {file, n, m[0].str().substr(m[0].str().find('#')), m[2].str(), m[1].str() == "\""});
    }
    return out;
}

// The file an include names, as the build's include path finds it: beside the including file
// (quoted only), then below src/, then below the root. Nothing for Qt's and generated files.
std::optional<fs::path> resolve(const Include& inc) {
    std::vector<fs::path> bases;
    if (inc.quoted) bases.push_back(inc.file.parent_path());
    bases.push_back(kRoot / "src");
    bases.push_back(kRoot);
    for (const fs::path& base : bases) {
        const fs::path p = (base / inc.name).lexically_normal();
        if (fs::is_regular_file(p)) return p;
    }
    return std::nullopt;
}

std::string where(const Include& inc) {
    return inc.file.lexically_relative(kRoot).generic_string() + ":" + std::to_string(inc.line) +
           ": " + inc.text;
}

// Why an include from one folder into another goes against the direction, or empty.
std::string forbidden(const Unit& from, const Unit& to) {
    if (&from == &to) return {};
    if (from.never.count(to.folder)) return from.neverWhy;
    if (to.level > from.level) return "includes a higher level";
    if (to.level == from.level && !from.peers.count(to.folder))
        return "includes a folder of its own level";
    return {};
}

}  // namespace

TEST(Layering, SourcesAndWidgetHeadersAreFound) {
    // Guards the two tests below against passing on an empty tree.
    std::set<std::string> seen;
    for (const fs::path& f : sources())
        if (const Unit* u = unitOf(f)) seen.insert(u->folder);
    for (const Unit& u : kUnits) EXPECT_TRUE(seen.count(u.folder)) << "no sources in " << u.folder;
    for (const char* name : {"QWidget", "QDialog", "QMessageBox", "QApplication", "QLabel",
                             "qwidget.h", "QPrinter", "QtWidgets"})
        EXPECT_TRUE(isWidgetHeader(name)) << name;
    for (const char* name : {"QObject", "QAction", "qaction.h", "QString", "QSqlQuery"})
        EXPECT_FALSE(isWidgetHeader(name)) << name;
}

TEST(Layering, IncludesFollowTheDirectionOfTheLayers) {
    std::vector<std::string> breaches;
    for (const fs::path& file : sources()) {
        const Unit* from = unitOf(file);
        if (!from) {
            breaches.push_back(file.lexically_relative(kRoot).generic_string() +
                               ": a source outside every known folder");
            continue;
        }
        for (const Include& inc : includesOf(file)) {
            const std::optional<fs::path> target = resolve(inc);
            if (!target) continue;
            const Unit* to = unitOf(*target);
            if (!to) {
                breaches.push_back(where(inc) + ": " + from->folder + " -> " +
                                   target->lexically_relative(kRoot).generic_string() +
                                   ": a file outside every known folder");
                continue;
            }
            const std::string why = forbidden(*from, *to);
            if (!why.empty())
                breaches.push_back(where(inc) + ": " + from->folder + " -> " + to->folder + ": " +
                                   why);
        }
    }
    EXPECT_TRUE(breaches.empty()) << [&] {
        std::string all;
        for (const std::string& b : breaches) all += b + "\n";
        return all;
    }();
}

TEST(Layering, NoWidgetHeaderBelowTheWindows) {
    std::vector<std::string> breaches;
    for (const fs::path& file : sources()) {
        const Unit* from = unitOf(file);
        if (!from || !from->widgetFree) continue;
        for (const Include& inc : includesOf(file))
            if (isWidgetHeader(inc.name))
                breaches.push_back(where(inc) + ": " + from->folder + " -> widget header");
    }
    EXPECT_TRUE(breaches.empty()) << [&] {
        std::string all;
        for (const std::string& b : breaches) all += b + "\n";
        return all;
    }();
}
