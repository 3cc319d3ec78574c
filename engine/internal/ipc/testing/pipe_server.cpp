#include "ipc/testing/pipe_server.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "ipc/fd_io.hpp"

namespace lumavane::ipc::testing {

PipeServer::PipeServer(int threads) : work_(io_.get_executor()) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  in_read_ = in[0];
  in_write_ = in[1];
  out_read_ = out[0];
  out_write_ = out[1];
  for (int i = 0; i < threads; ++i) pool_.emplace_back([this] { io_.run(); });
  server_ = NewServer(io_.get_executor(), in_read_, out_write_);
  output_reader_ = std::thread([this] { read_output(); });
}

PipeServer::~PipeServer() {
  close_input();
  if (runner_.joinable()) runner_.join();
  if (server_) server_->Wait();
  work_.reset();
  io_.stop();
  for (auto& t : pool_) t.join();
  if (out_write_ >= 0) ::close(out_write_);
  output_reader_.join();
  ::close(out_read_);
  ::close(in_read_);
}

void PipeServer::start() {
  runner_ = std::thread([this] { run_status_ = server_->Run(); });
}

void PipeServer::send(std::string_view bytes) {
  if (auto ec = write_all(in_write_, bytes)) throw std::runtime_error("write to server input: " + ec.message());
}

void PipeServer::close_input() {
  if (in_write_ >= 0) ::close(in_write_);
  in_write_ = -1;
}

void PipeServer::read_output() {
  std::string pending;
  char buf[65536];
  for (;;) {
    std::error_code ec;
    auto n = read_some(out_read_, buf, ec);
    if (ec || n == 0) return;
    pending.append(buf, n);
    std::size_t lf;
    while ((lf = pending.find('\n')) != std::string::npos) {
      {
        std::lock_guard lock(mu_);
        lines_.push_back(pending.substr(0, lf));
      }
      arrived_.notify_all();
      pending.erase(0, lf + 1);
    }
  }
}

std::optional<std::string> PipeServer::next_line(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  if (!arrived_.wait_for(lock, timeout, [this] { return !lines_.empty(); })) return std::nullopt;
  auto line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

bool PipeServer::quiet_for(std::chrono::milliseconds window) {
  std::unique_lock lock(mu_);
  return !arrived_.wait_for(lock, window, [this] { return !lines_.empty(); });
}

Status PipeServer::finish() {
  close_input();
  if (runner_.joinable()) runner_.join();
  return run_status_.value_or(Status(Error("Run did not return")));
}

namespace {
std::atomic<int> capture_count{0};
}

LogCapture::LogCapture() {
  path_ = (std::filesystem::temp_directory_path() /
           ("lumavane-log-" + std::to_string(::getpid()) + "-" + std::to_string(capture_count++) + ".log"))
              .string();
  logging::redirect_for_testing(path_);
}

LogCapture::~LogCapture() { std::filesystem::remove(path_); }

std::string LogCapture::text() const {
  std::ifstream in(path_);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace lumavane::ipc::testing
