# The COM server's tests: its identity, IDispatch, rich errors, registration and its exports (see
# tests/clipwerk_test.cmake). The programs they start are built in server_client/.
clipwerk_test(dispatch_automation_test WINDOWS)
clipwerk_test(frames_interface_test WINDOWS)
clipwerk_test(frames_type_info_test LINUX_ONLY "the Linux type table's description of IClipwerkFrames; Windows' type library is tests/windows/type_library_test.cpp")
clipwerk_test(idl_generator_test LINUX_ONLY "runs the IDL generator and the host's compiler on copies of the IDL")
clipwerk_test(server_client_test LINUX_ONLY "registers libclipwerk.so in the registry file; Windows' registration is tests/windows/com_registration_test.cpp")
clipwerk_test(server_com_test WINDOWS)
clipwerk_test(server_dispatch_test LINUX_ONLY "the Linux type table behind IDispatch; Windows' type library is tests/windows/type_library_test.cpp")
clipwerk_test(server_error_info_test WINDOWS)
clipwerk_test(server_exports_test LINUX_ONLY "reads libclipwerk.so's symbols; the DLL's tables are read by tests/windows/check_dll_tables.cmake")
clipwerk_test(server_registrar_test LINUX_ONLY "the registry file and libclipwerk.so's path; Windows' registration is tests/windows/com_registration_test.cpp")
clipwerk_test(server_version_test WINDOWS)
clipwerk_test(wave_layout_export_test WINDOWS)
