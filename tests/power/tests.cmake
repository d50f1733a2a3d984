# The needle easing's power: on every platform a table of boundary and hard
# cases under every floating-point state a host may leave; on Linux also a
# fixed sample checked against MPFR at 200 bits, and the exhaustive run.
mc_add_test(power_tests
  power/test_needle_pow.cpp)
target_link_libraries(power_tests PRIVATE mc_cab)

if(NOT CMAKE_CROSSCOMPILING)
  find_library(MC_MPFR_LIBRARY mpfr)
  find_library(MC_GMP_LIBRARY gmp)
  find_path(MC_MPFR_INCLUDE mpfr.h)
  if(NOT MC_MPFR_LIBRARY OR NOT MC_GMP_LIBRARY OR NOT MC_MPFR_INCLUDE)
    message(FATAL_ERROR "MPFR not found: install libmpfr-dev (scripts/deps.sh lists it)")
  endif()
  add_library(mc_pow_reference STATIC power/pow_reference.cpp)
  target_include_directories(mc_pow_reference PUBLIC ${PROJECT_SOURCE_DIR} ${MC_MPFR_INCLUDE})
  target_link_libraries(mc_pow_reference PUBLIC ${MC_MPFR_LIBRARY} ${MC_GMP_LIBRARY})
  target_sources(power_tests PRIVATE power/test_pow_against_mpfr.cpp)
  target_link_libraries(power_tests PRIVATE mc_pow_reference)

  # Every case of the domain: scripts/exhaustive-power runs it (not part of the test command).
  find_package(Threads REQUIRED)
  add_executable(exhaustive_pow power/exhaustive_pow.cpp)
  target_link_libraries(exhaustive_pow PRIVATE mc_cab mc_pow_reference Threads::Threads)
endif()
