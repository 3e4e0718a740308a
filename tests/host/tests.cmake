# The host services' tests: the shared file and the log relay, and the project's log module (see
# tests/clipwerk_test.cmake).
clipwerk_test(log_module_test LINUX_ONLY "loads the module with dlopen, its file from QUORLIN_LOG_FILE")
clipwerk_test(log_relay_test LINUX_ONLY "the relay's setting on Linux; Windows' is tests/windows/log_relay_win32_test.cpp")
clipwerk_test(shared_file_test LINUX_ONLY "POSIX paths and their limit")
