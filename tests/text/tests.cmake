# The text library's tests (see tests/clipwerk_test.cmake): UTF-8 and UTF-16 as every layer reads
# them.
clipwerk_test(text_utf8_test WINDOWS)
