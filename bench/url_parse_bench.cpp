// URL parsing throughput, reported per URL and per input byte: over the
// inputs of urltestdata.json, and over the addresses the shell parses on
// every navigation and sign-in.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

// One test of the data file. `base` is empty both when the test names none and when its base does
// not parse; the input is then parsed on its own.
struct Input {
  std::string text;
  std::optional<url::Url> base;
};

std::vector<Input> load_urltestdata() {
  std::vector<Input> inputs;
  std::ifstream in(std::string(PLOTVANE_WPT_URL_DATA) + "/urltestdata.json");
  if (!in) return inputs;
  // With exceptions off, malformed JSON gives a discarded value, which is no array, so a broken
  // file ends like a missing one: no inputs, and BM_UrlTestData reports an error.
  const auto data = nlohmann::json::parse(in, nullptr, false);
  if (!data.is_array()) return inputs;
  for (const auto& test : data) {
    // The array has comment strings between its test objects.
    if (!test.is_object()) continue;
    Input input{test.at("input").get<std::string>(), std::nullopt};
    if (test.at("base").is_string()) input.base = url::parse(test.at("base").get<std::string>());
    inputs.push_back(std::move(input));
  }
  return inputs;
}

std::string repeat_alnum(std::size_t n, const char* alphabet) {
  std::string out;
  const std::string_view a(alphabet);
  // Neither 62 nor 64 shares a factor with 7, so each character is visited before one repeats:
  // indices 3, 10, 17 and so on. The 48 and 43 characters asked for below are therefore all
  // different. An empty alphabet would divide by zero.
  for (std::size_t i = 0; i < n; ++i) out.push_back(a[(i * 7 + 3) % a.size()]);
  return out;
}

// Built once, on the first call, so the returned reference stays good for the whole run.
// BM_ShellAddress picks from the nine entries by index, so its registered range, 0 to 8, must
// change along with the list.
const std::vector<std::string>& addresses() {
  static const std::vector<std::string> list = [] {
    const std::string code =
        repeat_alnum(48, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const std::string b64 =
        repeat_alnum(43, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    return std::vector<std::string>{
        "https://plotvane.com/chart?source=desktop",
        "https://plotvane.com/chart/k3Jd8xQa/"
        "?symbol=NASDAQ%3AAAPL&interval=1D&range=12M&theme=dark&style=1"
        "&timezone=Etc%2FUTC&studies=RSI%40pv-basic%1FMACD%40pv-basic&hide_side_toolbar=0&allow_"
        "symbol_change=1"
        "&save_image=1&locale=en&utm_source=desktop&utm_medium=app&utm_campaign=chart",
        "https://www.plotvane.com/chart/"
        "?symbol=BINANCE:BTCUSDT&interval=240&compare=COINBASE:ETHUSD,KRAKEN:SOLUSD"
        "&drawings=trend(1714000000,64000.5;1714600000,67250.25)&layout=2x2&sync=crosshair,"
        "interval#share",
        "plotvane://auth?code=" + code + "&state=" + b64,
        "https://plotvane.com/app-connect/finish#code=" + code + "&v=" + b64,
        "https://plotvane.com/signin?redirect=%2Fchart%3Fsource%3Ddesktop&pvshell=here",
        "https://plotvane.com/app-connect/start?mode=signup",
        "plotvane-asset://localhost/waiting.html",
        "https://shell.plotvane.invalid/reopen",
    };
  }();
  return list;
}

// `urls` and `bytes` are the amounts for one iteration. The inverted rate is seconds per URL: 1000
// iterations over 2 URLs in 380 microseconds give 190ns.
void report(benchmark::State& state, std::size_t urls, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // Time per URL, shown with its unit ("190ns").
  state.counters["per_url"] =
      benchmark::Counter(static_cast<double>(state.iterations() * urls),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UrlTestData(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count;
  // static keeps the file from being read again.
  static const std::vector<Input> inputs = load_urltestdata();
  if (inputs.empty()) {
    state.SkipWithError("urltestdata.json not found");
    return;
  }
  std::size_t bytes = 0;
  for (const auto& input : inputs) bytes += input.text.size();
  for (auto _ : state) {
    for (const auto& input : inputs) {
      auto parsed = url::parse(input.text, input.base ? &*input.base : nullptr);
      benchmark::DoNotOptimize(parsed);
    }
  }
  report(state, inputs.size(), bytes);
}
BENCHMARK(BM_UrlTestData);

// One address of the list above per run, named by its index.
void BM_ShellAddress(benchmark::State& state) {
  const std::string& address = addresses()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(address.substr(0, 48));
  for (auto _ : state) {
    auto parsed = url::parse(address);
    benchmark::DoNotOptimize(parsed);
  }
  report(state, 1, address.size());
}
BENCHMARK(BM_ShellAddress)->DenseRange(0, 8);

// A relative reference resolved against the chart page, as pages' links are.
void BM_RelativeToChart(benchmark::State& state) {
  // Parsed outside the loop, so only the resolution is timed. The two ".." steps drop "k3Jd8xQa"
  // and "chart", which leaves the path /app-connect/start.
  const auto base = url::parse("https://plotvane.com/chart/k3Jd8xQa/?symbol=NASDAQ%3AAAPL");
  const std::string input = "../../app-connect/start?mode=signup";
  for (auto _ : state) {
    auto parsed = url::parse(input, &*base);
    benchmark::DoNotOptimize(parsed);
  }
  report(state, 1, input.size());
}
BENCHMARK(BM_RelativeToChart);

}  // namespace

BENCHMARK_MAIN();
