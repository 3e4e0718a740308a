# The WAVE format's tests (see tests/clipwerk_test.cmake).
clipwerk_test(wave_canonical_header_test WINDOWS)
clipwerk_test(wave_compat_test WINDOWS)
clipwerk_test(wave_copy_test WINDOWS)
clipwerk_test(wave_header_test WINDOWS)
clipwerk_test(wave_inspection_test LINUX_ONLY "checks the record against sox and Python's wave, which run as child programs")
clipwerk_test(wave_layout_test WINDOWS)
clipwerk_test(wave_header_writer_test WINDOWS)
clipwerk_test(wave_metadata_test WINDOWS)
