# Build helpers shared by every folder.

# Where the build lays out each tool folder as it ships: <id>.orbtool, <id>.so,
# <id>-look.so and data/.
set(ORB_TOOLS_OUTPUT_DIR "${CMAKE_BINARY_DIR}/tools")

function(orb_warnings target)
	target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${ORB_WERROR}>:-Werror>)
endfunction()

# A static library linked into modules: position independent, hidden symbols.
function(orb_static_library target)
	set_target_properties(${target} PROPERTIES
		POSITION_INDEPENDENT_CODE ON
		C_VISIBILITY_PRESET hidden
		CXX_VISIBILITY_PRESET hidden
		VISIBILITY_INLINES_HIDDEN ON)
	orb_warnings(${target})
endfunction()

# An OBS module or a look library: no "lib" prefix, hidden visibility, and only
# the obs_* and orb_* entries exported.
function(orb_module target)
	set_target_properties(${target} PROPERTIES
		PREFIX ""
		POSITION_INDEPENDENT_CODE ON
		C_VISIBILITY_PRESET hidden
		CXX_VISIBILITY_PRESET hidden
		VISIBILITY_INLINES_HIDDEN ON
		LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/exports.map")
	target_link_options(${target} PRIVATE
		"-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map"
		# Under clang's sanitizers the runtime lives in the executable.
		$<$<NOT:$<BOOL:${ORB_FUZZ}>>:-Wl,--no-undefined>)
	orb_warnings(${target})
endfunction()

# The folder a tool ships in, inside the build tree.
function(orb_tool_output_dir id out_var)
	set(${out_var} "${ORB_TOOLS_OUTPUT_DIR}/${id}" PARENT_SCOPE)
endfunction()

# A GoogleTest executable run as one ctest test.
#   orb_test(NAME n SOURCES ... [LIBS ...] LABELS level area [ENVIRONMENT ...]
#            [OFFSCREEN] [TIMEOUT s])
# LABELS carries the level (unit, component, e2e) and the area (dock, runtime,
# dice-look, dice-tool, reel-look, reel-tool, settings, conformance).
# OFFSCREEN runs Qt on its offscreen platform; otherwise the test gets the
# display that scripts/test starts.
function(orb_test)
	cmake_parse_arguments(T "OFFSCREEN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
	add_executable(${T_NAME} ${T_SOURCES})
	target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
	orb_warnings(${T_NAME})
	add_test(NAME ${T_NAME} COMMAND ${T_NAME})
	set(env ${T_ENVIRONMENT})
	if(T_OFFSCREEN)
		list(APPEND env QT_QPA_PLATFORM=offscreen)
	endif()
	if(NOT T_TIMEOUT)
		set(T_TIMEOUT 300)
	endif()
	set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
	if(env)
		set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
	endif()
endfunction()

# Adds a look library to the conformance suite, which loads every listed look
# through its C interface. MIN_SIDE is the smallest width and height the look
# accepts in render (2 for the dice looks, 1 for the reel).
#   orb_conformance_look(target MIN_SIDE n)
function(orb_conformance_look target)
	cmake_parse_arguments(C "" "MIN_SIDE" "" ${ARGN})
	if(NOT C_MIN_SIDE)
		set(C_MIN_SIDE 1)
	endif()
	set_property(GLOBAL APPEND PROPERTY ORB_CONFORMANCE_LOOKS "$<TARGET_FILE:${target}>=${C_MIN_SIDE}")
	set_property(GLOBAL APPEND PROPERTY ORB_CONFORMANCE_TARGETS ${target})
endfunction()

# A component test built twice, as <NAME>-test linked with orb-obs-test-support
# and as <NAME>-tsan-test with the test's own code under ThreadSanitizer, linked
# with orb-obs-test-support-tsan and stopping at the first report. Both run Qt
# offscreen; SUPPRESSIONS is the ThreadSanitizer suppressions file.
#   orb_test_with_tsan(NAME n SOURCES ... [LIBS ...] LABELS level area
#                      SUPPRESSIONS file)
function(orb_test_with_tsan)
	cmake_parse_arguments(T "" "NAME;SUPPRESSIONS" "SOURCES;LIBS;LABELS" ${ARGN})
	orb_test(NAME ${T_NAME}-test
		SOURCES ${T_SOURCES}
		LIBS ${T_LIBS} orb-obs-test-support
		LABELS ${T_LABELS}
		OFFSCREEN)
	orb_test(NAME ${T_NAME}-tsan-test
		SOURCES ${T_SOURCES}
		LIBS ${T_LIBS} orb-obs-test-support-tsan
		LABELS ${T_LABELS}
		OFFSCREEN
		ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${T_SUPPRESSIONS}")
	target_compile_options(${T_NAME}-tsan-test PRIVATE -fsanitize=thread -g)
	target_link_options(${T_NAME}-tsan-test PRIVATE -fsanitize=thread)
endfunction()

# A tool module test: the executable <NAME>-test opens the module of TOOL (the
# tool module's target, named after its tool id) through libobs, run once as it
# is ("dock") and once more per SCENARIOS entry, each in a process of its own
# with ORB_TEST_SCENARIO naming the setting. The test gets TOOL_MODULE_PATH,
# TOOL_MODULE_DATA (the data folder of the tool's output) and FAKE_DOCK_PATH,
# and builds after the tool, the DEPENDS and the stand-in dock.
#   orb_tool_module_test(NAME n SOURCES ... TOOL target AREA area
#                        [DEPENDS ...] [SCENARIOS ...])
function(orb_tool_module_test)
	cmake_parse_arguments(M "" "NAME;TOOL;AREA" "SOURCES;DEPENDS;SCENARIOS" ${ARGN})
	set(test ${M_NAME}-test)
	orb_tool_output_dir(${M_TOOL} tool_dir)
	orb_test(NAME ${test}
		SOURCES ${M_SOURCES}
		LIBS orb-tool-api orb-obs-test-support Qt6::Widgets OBS::libobs
		LABELS component ${M_AREA}
		OFFSCREEN)
	target_compile_definitions(${test} PRIVATE
		TOOL_MODULE_PATH="$<TARGET_FILE:${M_TOOL}>"
		TOOL_MODULE_DATA="${tool_dir}/data"
		FAKE_DOCK_PATH="$<TARGET_FILE:orb-test-fake-dock>")
	add_dependencies(${test} ${M_TOOL} ${M_DEPENDS} orb-test-fake-dock)
	foreach(setting ${M_SCENARIOS})
		add_test(NAME ${M_NAME}-${setting}-test COMMAND ${test})
		set_tests_properties(${M_NAME}-${setting}-test PROPERTIES
			LABELS "component;${M_AREA}" TIMEOUT 300
			ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORB_TEST_SCENARIO=${setting}")
	endforeach()
endfunction()
