// A balancing report template as the report reads it: any bytes, with placeholders replaced by
// the texts of a small project. Checks what the machine keeps: without placeholders the output is
// the input; a replaced text is written only as escapes, so no placeholder marker is left open
// by a replacement. One report object serves every run: it draws the project's vector pictures
// once, as it does for a template that shows a plane twice; graphs_balancingplot draws the
// pictures of any run values.
#include "support/FuzzSupport.hpp"

#include "balancing/BalReport.hpp"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static k6120::ProjectBalancer* project = [] {
        auto* p = new k6120::ProjectBalancer();
        k6120::BalancerSettings s;
        s.balancingMode = 3;
        p->SetLocation(L"", L"Fan");
        p->SetSettings(s);
        p->AddRun();
        p->SetRunValue(0, 0, 0x01DC000000000000ull, true, 8.0, 60.0, 1500.0);
        return p;
    }();
    static BalReport& report = *new BalReport();
    const std::string templ(reinterpret_cast<const char*>(data), size);
    report.Begin(*project);
    const std::string out =
        report.Process(templ, [&](const std::string& key, std::wstring& text) { return report.FillKey(key, text); });
    if (templ.find('$') == std::string::npos && out != templ) {
        std::abort();
    }
    // Without any replacement the output is the input minus a placeholder left open at the end.
    const std::string copied = report.Process(templ, [](const std::string&, std::wstring&) { return false; });
    if (copied.size() > templ.size() || templ.compare(0, copied.size(), copied) != 0) {
        std::abort();
    }
    return 0;
}
