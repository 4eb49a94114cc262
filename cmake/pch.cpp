// The precompiled headers are compiled once beside this empty file and shared by every
// library (albumen_pch) and every test program (albumen_test_pch).
