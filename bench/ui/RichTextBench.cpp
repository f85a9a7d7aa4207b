// A rich text of 2,000 characters in the app's markup (bold, italic, coloured and sized words,
// underlines, links, a few inline sprites) set and meshed, as a lesson page does when it
// shows a new paragraph: the conversion (pugixml and the records) and the mesh build (layout
// of the converted text, blanked squares, underline bands), side by side with the layout of the
// same 2,000 characters as a plain text. The figures to read: the median of
// BM_RichTextSetAndMesh (goal under 500 us) and its ratio to BM_PlainTextLayout.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/RatioReporter.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "shell/ui/RichTextExt.h"

namespace {

constexpr int kCharacters = 2000;

// The same words marked up and plain; a sprite stands where the plain text has one character.
struct Paragraph {
    std::string markup, plain;
    int characters = 0;
};

Paragraph MakeParagraph() {
    static const char* words[] = {"reading", "the", "little", "fox", "jumps", "over", "a", "lazy", "dog", "and", "sings"};
    Paragraph p;
    for (int w = 0; p.characters < kCharacters; ++w) {
        std::string word = words[w % 11];
        if (p.characters + static_cast<int>(word.size()) + 1 > kCharacters) word = std::string(static_cast<std::size_t>(kCharacters - p.characters - 1), 'x');
        switch (w % 9) {
            case 1: p.markup += "<b>" + word + "</b>"; break;
            case 2: p.markup += "<i>" + word + "</i>"; break;
            case 3: p.markup += "<font color=\"#d02020\">" + word + "</font>"; break;
            case 4: p.markup += "<u>" + word + "</u>"; break;
            case 5: p.markup += "<a type=\"word\" value=\"" + word + "\">" + word + "</a>"; break;
            case 6: p.markup += "<font size=\"24\">" + word + "</font>"; break;
            default: p.markup += word;
        }
        p.plain += word;
        p.characters += static_cast<int>(word.size());
        if (w % 40 == 7 && p.characters < kCharacters) {
            p.markup += "<quad type=\"sprite\" value=\"star\" size=\"20\"/>";
            p.plain += "*";
            ++p.characters;
        }
        if (p.characters < kCharacters) {
            p.markup += "&#32;";
            p.plain += " ";
            ++p.characters;
        }
    }
    return p;
}

void BM_RichTextSetAndMesh(benchmark::State& state) {
    const Paragraph p = MakeParagraph();
    engine::Scene scene;
    auto o = scene.CreateUIObject("Page");
    o->rectTransform()->SetSizeDelta({900, 2000});
    auto rich = o->AddComponent<Framework::RichTextExt>();
    rich->SetFontSize(20);
    // Two texts that differ in their last character, so that every set converts.
    const std::string texts[2] = {p.markup + ".", p.markup + "!"};
    int k = 0;
    for (auto _ : state) {
        rich->SetText(texts[k ^= 1]);
        rich->BuildMesh();
        benchmark::DoNotOptimize(rich->mesh().data());
    }
    state.counters["vertices"] = static_cast<double>(rich->mesh().size());
}
BENCHMARK(BM_RichTextSetAndMesh)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainTextLayout(benchmark::State& state) {
    const Paragraph p = MakeParagraph();
    engine::Scene scene;
    auto o = scene.CreateUIObject("Page");
    o->rectTransform()->SetSizeDelta({900, 2000});
    auto text = o->AddComponent<engine::Text>();
    text->SetFontSize(20);
    const std::string texts[2] = {p.plain + ".", p.plain + "!"};
    int k = 0;
    for (auto _ : state) {
        text->SetText(texts[k ^= 1]);
        benchmark::DoNotOptimize(text->LayoutIn(o->rectTransform()->rect()).glyphs.data());
    }
}
BENCHMARK(BM_PlainTextLayout)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return qb_bench::RunWithRatios(argc, argv, "A 2,000-character rich text set and meshed (medians of 5 runs):",
                                   {{"rich text set and meshed / plain text laid out", "BM_RichTextSetAndMesh", "BM_PlainTextLayout", 3.0}},
                                   /*interleave=*/true);
}
