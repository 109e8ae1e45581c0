// Start-up to the first frame on screen, as whole processes under a
// virtual X server: korvane (asked to close after its first frame) against
// a bare SDL2 + Dear ImGui window that opens and draws one frame. The bare
// window is this same program, started with KORVANE_BENCH_BARE_WINDOW=1.
#include <SDL.h>
#include <SDL_opengl.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// a then b, by appending (GCC 12 warns falsely on literal + temporary).
std::string cat(std::string a, const std::string& b) {
  a += b;
  return a;
}

int run_bare_window() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1167, 610,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!window) return 1;
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  SDL_GL_MakeCurrent(window, gl);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 150");
  SDL_Event e;
  while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::Render();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  glViewport(0, 0, w, h);
  glClearColor(0.1f, 0.12f, 0.15f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(window);
  glFinish();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// The bare window runs before the benchmark's main when asked for.
const bool kBareWindow = [] {
  if (std::getenv("KORVANE_BENCH_BARE_WINDOW")) std::exit(run_bare_window());
  return false;
}();

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One Xvfb for the whole run, and the environment the windows get.
struct Screen {
  pid_t xvfb = -1;
  std::vector<std::string> env;
  fs::path runtime;

  Screen() {
    int n = 171;
    auto taken = [](int d) {
      std::string num = std::to_string(d);
      return fs::exists(cat(cat("/tmp/.X", num), "-lock")) || fs::exists(cat("/tmp/.X11-unix/X", num));
    };
    while (n < 250 && taken(n)) ++n;
    std::string display = cat(":", std::to_string(n));
    std::vector<std::string> base;
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0) base.push_back(v);
    }
    xvfb = spawn({"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, base);
    fs::path socket = cat("/tmp/.X11-unix/X", std::to_string(n));
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    char tmpl[] = "/tmp/korvane-bench-startup-XXXXXX";
    runtime = mkdtemp(tmpl) ? tmpl : "/tmp";
    env = base;
    env.push_back(cat("DISPLAY=", display));
    env.push_back(cat("XDG_RUNTIME_DIR=", runtime.string()));  // a registry of its own
  }
  ~Screen() {
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      wait_child(xvfb);
    }
    std::error_code ec;
    if (runtime != "/tmp") fs::remove_all(runtime, ec);
  }
};

Screen& screen() {
  static Screen s;
  return s;
}

fs::path own_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

void run_process(benchmark::State& state, const std::vector<std::string>& args, const std::string& extra_env) {
  auto env = screen().env;
  env.push_back(extra_env);
  for (auto _ : state) {
    pid_t pid = spawn(args, env);
    if (pid < 0 || wait_child(pid) != 0) {
      state.SkipWithError("the window did not start");
      break;
    }
  }
}

void BM_StartupOurs(benchmark::State& state) {
  run_process(state, {(own_folder() / "../src/main/korvane").string()}, "KORVANE_EXIT_AFTER_FIRST_FRAME=1");
}

void BM_StartupBase(benchmark::State& state) {
  run_process(state, {fs::read_symlink("/proc/self/exe").string()}, "KORVANE_BENCH_BARE_WINDOW=1");
}

}  // namespace

BENCHMARK(BM_StartupOurs)->Name("startup/ours")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupBase)->Name("startup/base")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
