# Asio and Beast in separate compilation: their out-of-line code is compiled
# once (boost_net/boost_net.cpp) rather than at -O2 in each of the hundreds of
# files that include them, which took about a third of those files' time.
# Every target made after this links it, so none can miss the definitions.
add_compile_definitions(BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION)
add_library(lumavane_boost_net STATIC "${CMAKE_CURRENT_LIST_DIR}/boost_net/boost_net.cpp")
target_link_libraries(lumavane_boost_net PUBLIC Boost::headers OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
link_libraries(lumavane_boost_net)
