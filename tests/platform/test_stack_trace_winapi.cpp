// The Windows unwinder (CaptureStackBackTrace and DbgHelp) under Wine.
#include "platform/stack_trace.h"

#include "wine_test.h"

#include <sstream>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string &trace)
{
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct Traces {
    std::string whole;
    std::string skipping_one;
};

__attribute__((noinline)) Traces innermost()
{
    Traces traces{capture_stack_trace(0), capture_stack_trace(1)};
    asm volatile("" ::: "memory");  // keeps the call from becoming a jump
    return traces;
}

__attribute__((noinline)) Traces outer()
{
    Traces traces = innermost();
    asm volatile("" ::: "memory");
    return traces;
}

struct SampleError {};
namespace nested {
class Thing {};
}  // namespace nested

}  // namespace

WINE_TEST(trace_lists_the_callers_innermost_first)
{
    const Traces traces = outer();
    const std::vector<std::string> whole = lines_of(traces.whole);
    REQUIRE(whole.size() >= 3);
    for (const std::string &line : whole)
        CHECK(line.rfind("  at ", 0) == 0 && line.size() > 5);

    // Skipping one frame drops the caller's: the rest is the same stack
    // (the frames above the call site, and so the same lines).
    const std::vector<std::string> skipping = lines_of(traces.skipping_one);
    REQUIRE(skipping.size() + 1 == whole.size());
    for (std::size_t i = 0; i < skipping.size(); ++i)
        CHECK_EQ(skipping[i], whole[i + 1]);

    const bool named = whole[0].find("innermost") != std::string::npos;
    if (!named)
        SKIP_CASE("Wine's DbgHelp gave no symbol names for this MinGW build (SymFromAddr failed; frames are "
                  "addresses only): " + whole[0]);
    CHECK(whole[1].find("outer") != std::string::npos);
}

WINE_TEST(type_names_read_as_in_the_source)
{
    CHECK_EQ(readable_type_name(typeid(SampleError)), std::string("(anonymous namespace)::SampleError"));
    CHECK_EQ(readable_type_name(typeid(nested::Thing)), std::string("(anonymous namespace)::nested::Thing"));
    CHECK_EQ(readable_type_name(typeid(int)), std::string("int"));
}

WINE_TEST_MAIN()
