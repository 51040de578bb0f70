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
		-Wl,--no-undefined)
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
