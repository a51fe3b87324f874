// The cost of one navigation decision and one callback check, from the
// address text to the answer, with the production clocks and random source.
#include <benchmark/benchmark.h>

#include <string>

#include "config/build_config.h"
#include "signin/navigation_policy.h"
#include "signin/sign_in.h"

namespace {

const std::string Origin(config::ServiceOrigin);
const std::string Code = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdefghijkl";

signin::NavDecision decide(signin::Shell& shell, const std::string& text) {
  return signin::decide_navigation(shell, *url::parse(text));
}

void BM_DecideServicePage(benchmark::State& state) {
  signin::Shell shell;
  const std::string address =
      Origin + "/chart?source=desktop&symbol=NASDAQ%3AAAPL&interval=15&theme=dark";
  for (auto _ : state) benchmark::DoNotOptimize(decide(shell, address));
}
BENCHMARK(BM_DecideServicePage);

void BM_DecideFinishGuard(benchmark::State& state) {
  // A finish address that is not the expected one: the path is decoded and refused.
  signin::Shell shell;
  const std::string address = Origin + "/app-connect/finish#code=" + Code +
                              "&v=dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  for (auto _ : state) benchmark::DoNotOptimize(decide(shell, address));
}
BENCHMARK(BM_DecideFinishGuard);

void BM_DecideStart(benchmark::State& state) {
  // Two getrandom calls, one SHA-256 and the browser address on every call.
  signin::Shell shell;
  const std::string address = Origin + "/app-connect/start";
  for (auto _ : state) {
    signin::reset(shell);  // lifts the throttle so that every call starts a sign-in
    benchmark::DoNotOptimize(decide(shell, address));
  }
}
BENCHMARK(BM_DecideStart);

void BM_HandleCallbackWrongState(benchmark::State& state) {
  // Passes every check but the last, so nothing is consumed.
  signin::Shell shell;
  decide(shell, Origin + "/app-connect/start");
  const std::string address =
      "plotvane://auth?code=" + Code + "&state=dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  for (auto _ : state)
    benchmark::DoNotOptimize(signin::handle_callback(shell, *url::parse(address)));
}
BENCHMARK(BM_HandleCallbackWrongState);

void BM_StartThenAcceptedCallback(benchmark::State& state) {
  signin::Shell shell;
  const auto start = *url::parse(Origin + "/app-connect/start");
  for (auto _ : state) {
    signin::reset(shell);
    signin::start_sign_in(shell, start);
    const std::string address = "plotvane://auth?code=" + Code + "&state=" + shell.pending->state;
    benchmark::DoNotOptimize(signin::handle_callback(shell, *url::parse(address)));
  }
}
BENCHMARK(BM_StartThenAcceptedCallback);

}  // namespace
