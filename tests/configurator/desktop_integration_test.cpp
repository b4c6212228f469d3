// The desktop entry, its launcher and the polkit policy that start tallyconf as root: pkexec
// applies the policy only to the very path that the launcher starts, and only then gives the
// program a display.
#include "tests/support/file_text.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <memory>
#include <sstream>

namespace {

// Returns the value of the first line that starts with key followed by '='. For example, "Exec"
// matches "Exec=/x" and gives "/x", but it does not match "ExecStart=/x". Sections are not told
// apart.
std::string desktopKey(const std::string& entry, const std::string& key)
{
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    // A visible marker rather than "", so a missing key fails the comparison with a readable
    // value.
    return "<missing>";
}

class Policy {
public:
    // XML_PARSE_NONET keeps the parser from fetching anything over the network. If parsing fails,
    // doc_ is null, which parsed() reports and the test asserts before any query.
    explicit Policy(const std::string& path) : doc_(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc) {}
    bool parsed() const { return doc_ != nullptr; }
    // Evaluates the XPath expression and returns the text content of each matched node; for an
    // attribute such as @id, that is its value. An expression that matches nothing, or fails to
    // evaluate, gives an empty list.
    std::vector<std::string> values(const char* xpath) const
    {
        std::vector<std::string> found;
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc_.get()),
                                                                                 xmlXPathFreeContext);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(BAD_CAST xpath, context.get()), xmlXPathFreeObject);
        if (result && result->nodesetval)
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
                found.emplace_back(reinterpret_cast<const char*>(text));
                // xmlNodeGetContent returns a copy that the caller must free; by this point its
                // text is already copied into found.
                xmlFree(text);
            }
        return found;
    }

private:
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
};

TEST(DesktopIntegrationTest, TheEntryStartsThroughPkexecWhatThePolicyAllowsADisplay)
{
    const std::string program = std::string(KELM_INSTALL_DIR) + "/tallyconf";
    const std::string entry = kelm::test::readFile(KELM_DESKTOP_ENTRY);
    ASSERT_TRUE(entry.starts_with("[Desktop Entry]\n"));
    EXPECT_EQ(desktopKey(entry, "Exec"), program + "-launch");
    const std::string launcher = kelm::test::readFile(KELM_LAUNCHER);
    EXPECT_EQ(desktopKey(launcher, "program"), program);
    // The launcher must run pkexec on that program at the start of a line, with standard input
    // taken from descriptor 3.
    EXPECT_NE(launcher.find("\n\"$pkexec\" \"$program\" <&3"), std::string::npos);
    EXPECT_EQ(desktopKey(entry, "Icon"), "kelm-tallyconf");
    EXPECT_EQ(desktopKey(entry, "Type"), "Application");

    const Policy policy(KELM_POLKIT_POLICY);
    ASSERT_TRUE(policy.parsed());
    EXPECT_EQ(policy.values("/policyconfig/action/@id"), std::vector<std::string>{"org.kelm.tallyconf.run"});
    EXPECT_EQ(policy.values("//annotate[@key='org.freedesktop.policykit.exec.path']"),
              std::vector<std::string>{program});
    EXPECT_EQ(policy.values("//annotate[@key='org.freedesktop.policykit.exec.allow_gui']"),
              std::vector<std::string>{"true"});
    EXPECT_EQ(policy.values("//icon_name"), std::vector<std::string>{"kelm-tallyconf"});
    // Root rights ask for an administrator every time, and never outside a local session.
    EXPECT_EQ(policy.values("//defaults/allow_any"), std::vector<std::string>{"no"});
    EXPECT_EQ(policy.values("//defaults/allow_inactive"), std::vector<std::string>{"auth_admin"});
    EXPECT_EQ(policy.values("//defaults/allow_active"), std::vector<std::string>{"auth_admin"});
    // Exactly three defaults, so no further entry can widen the access checked above.
    EXPECT_EQ(policy.values("//defaults/*").size(), 3u);
}

} // namespace
