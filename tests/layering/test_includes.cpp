// The direction of the layers, read from the #include lines of the sources: host, then
// editor, approval, search and print, then data, then state, then platform. A folder
// includes its own headers and those of lower levels only; the folders of one level do not
// include each other; the layers below the windows, and the report engine's core, include no
// widget header. The link lines follow the includes: a folder's CMakeLists links no project
// library, and no widget or print support library, that its sources never include.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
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

const std::set<std::string> kWidgetLibraries = {"src/platform/ui", "src/platform/report_preview"};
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
    // The report engine's core lays out, paints and writes PDF files without a widget: a
    // batch PDF needs no window; the preview window is beside it.
    {"src/platform/report",
     0,
     {"src/platform/ui", "src/platform/report_preview"},
     "pulls the widget library into the report engine's core",
     {"src/platform/db", "src/platform/prompt", "src/platform/money"},
     true},
    {"src/platform/report_preview",
     0,
     {},
     {},
     {"src/platform/prompt", "src/platform/ui", "src/platform/report", "src/platform/money"}},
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

namespace {

struct Link {
    fs::path cmakeLists;
    int line;
    std::string target;
    std::string library;
};

// The text of a CMakeLists without its comments.
std::vector<std::string> cmakeLines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto hash = line.find('#');
        out.push_back(hash == std::string::npos ? line : line.substr(0, hash));
    }
    return out;
}

// Every target a CMakeLists below src/, sql/ and apps/ makes, and the folder that makes it.
std::map<std::string, std::string> projectLibraries() {
    static const std::regex kMade(R"(\badd_(?:library|executable)\s*\(\s*([A-Za-z0-9_.-]+))");
    std::map<std::string, std::string> out;
    for (const Unit& u : kUnits) {
        const fs::path lists = kRoot / u.folder / "CMakeLists.txt";
        if (!fs::is_regular_file(lists)) continue;
        for (const std::string& line : cmakeLines(lists)) {
            std::smatch m;
            if (std::regex_search(line, m, kMade)) out[m[1].str()] = u.folder;
        }
    }
    return out;
}

// The libraries named by the target_link_libraries calls of a CMakeLists, each with the line
// that names it.
std::vector<Link> linksOf(const fs::path& lists) {
    const std::vector<std::string> lines = cmakeLines(lists);
    std::vector<Link> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto start = lines[i].find("target_link_libraries(");
        if (start == std::string::npos) continue;
        std::string target;
        bool open = true;
        for (size_t j = i; j < lines.size() && open; ++j) {
            std::string text = j == i ? lines[j].substr(start + 22) : lines[j];
            const auto close = text.find(')');
            if (close != std::string::npos) {
                text = text.substr(0, close);
                open = false;
            }
            std::istringstream words(text);
            for (std::string w; words >> w;) {
                if (target.empty()) {
                    target = w;
                    continue;
                }
                if (w == "PUBLIC" || w == "PRIVATE" || w == "INTERFACE") continue;
                out.push_back({lists, int(j + 1), target, w});
            }
        }
    }
    return out;
}

// The folders (below the root) and the Qt modules' header names that a folder's own sources
// include.
struct Included {
    std::set<std::string> folders;
    std::set<std::string> headers;
};

Included includedBy(const std::string& folder) {
    Included in;
    for (const fs::path& file : sources()) {
        const Unit* from = unitOf(file);
        if (!from || from->folder != folder) continue;
        for (const Include& inc : includesOf(file)) {
            in.headers.insert(inc.name);
            if (const std::optional<fs::path> target = resolve(inc))
                if (const Unit* to = unitOf(*target)) in.folders.insert(to->folder);
        }
    }
    return in;
}

// Whether one of the headers is of the Qt module (QtWidgets, QtPrintSupport): named with the
// module's folder, or a class header found there and not in QtGui.
bool includesModule(const Included& in, const std::string& module) {
    const fs::path dir = kQtWidgets.parent_path() / module;
    const std::set<std::string> gui = headerNames(kQtWidgets.parent_path() / "QtGui");
    for (const std::string& h : in.headers) {
        if (h.rfind(module + "/", 0) == 0) return true;
        if (h.find('/') == std::string::npos && !gui.count(h) && fs::is_regular_file(dir / h))
            return true;
    }
    return false;
}

}  // namespace

TEST(Layering, LinkLinesNameOnlyWhatTheFolderIncludes) {
    const std::map<std::string, std::string> made = projectLibraries();
    ASSERT_EQ(made.count("corvane_data"), 1u);
    ASSERT_EQ(made.count("corvane_platform_report_preview"), 1u);
    // The widget and print support modules: what each costs a target that links it.
    const std::map<std::string, std::string> kQtModules = {{"Qt6::Widgets", "QtWidgets"},
                                                           {"Qt6::PrintSupport", "QtPrintSupport"}};
    std::vector<std::string> breaches;
    int checked = 0;
    for (const Unit& u : kUnits) {
        const fs::path lists = kRoot / u.folder / "CMakeLists.txt";
        if (!fs::is_regular_file(lists)) continue;
        const Included in = includedBy(u.folder);
        for (const Link& link : linksOf(lists)) {
            const std::string at = lists.lexically_relative(kRoot).generic_string() + ":" +
                                   std::to_string(link.line) + ": " + link.target + " links " +
                                   link.library;
            if (const auto qt = kQtModules.find(link.library); qt != kQtModules.end()) {
                ++checked;
                if (!includesModule(in, qt->second))
                    breaches.push_back(at + ": " + u.folder + " includes no " + qt->second +
                                       " header");
                continue;
            }
            if (link.library.rfind("corvane_", 0) != 0) continue;
            ++checked;
            const auto maker = made.find(link.library);
            if (maker == made.end()) {
                breaches.push_back(at + ": no folder makes it");
                continue;
            }
            if (maker->second != u.folder && !in.folders.count(maker->second))
                breaches.push_back(at + ": " + u.folder + " includes nothing of " + maker->second);
        }
    }
    EXPECT_GT(checked, 20);  // the reader found the link lines
    EXPECT_TRUE(breaches.empty()) << [&] {
        std::string all;
        for (const std::string& b : breaches) all += b + "\n";
        return all;
    }();
}
