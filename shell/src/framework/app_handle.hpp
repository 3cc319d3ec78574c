#pragma once
// What the start-up code and the commands need of the application: window
// events, the asynchronous run time, and managed state.

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/value.hpp>

#include <any>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace lumavane::framework {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Emits a window event to the page; any thread. Names other than letters,
  // digits, "-", "/", ":" and "_" are refused (returns false).
  virtual bool emit(const std::string& event, const boost::json::value& payload) = 0;

  // The run time on which commands and the supervisor run.
  virtual boost::asio::any_io_executor runtime() = 0;

  // Managed state: one value per type, kept for the program's lifetime.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    state_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

 protected:
  // Derived classes call this before their run time goes: state may hold its timers.
  void release_state() { state_.clear(); }

 private:
  std::unordered_map<std::type_index, std::any> state_;
};

}  // namespace lumavane::framework
