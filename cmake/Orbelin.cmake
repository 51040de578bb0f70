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
# look, dice-look, dice-tool, reel-look, reel-tool, settings, conformance, install).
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
# with orb-obs-test-support-tsan (under ORB_TSAN) and run through cmake/tsan-check, which fails
# on every report except data races wholly inside Qt's or Mesa's own code.
# Both run Qt offscreen.
#   orb_test_with_tsan(NAME n SOURCES ... [LIBS ...] LABELS level area)
function(orb_test_with_tsan)
	cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
	orb_test(NAME ${T_NAME}-test
		SOURCES ${T_SOURCES}
		LIBS ${T_LIBS} orb-obs-test-support
		LABELS ${T_LABELS}
		OFFSCREEN)
	if(ORB_TSAN)
		orb_tsan_twin(NAME ${T_NAME}-tsan-test
			SOURCES ${T_SOURCES}
			LIBS ${T_LIBS} orb-obs-test-support-tsan
			LABELS ${T_LABELS})
	endif()
endfunction()

# A test executable with its own code under ThreadSanitizer, run through
# cmake/tsan-check on Qt's offscreen platform.
#   orb_tsan_twin(NAME n SOURCES ... [LIBS ...] LABELS level area [ENVIRONMENT ...])
function(orb_tsan_twin)
	cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
	add_executable(${T_NAME} ${T_SOURCES})
	target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
	orb_warnings(${T_NAME})
	target_compile_options(${T_NAME} PRIVATE -fsanitize=thread -g)
	target_link_options(${T_NAME} PRIVATE -fsanitize=thread)
	add_test(NAME ${T_NAME} COMMAND "${PROJECT_SOURCE_DIR}/cmake/tsan-check" $<TARGET_FILE:${T_NAME}>)
	set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300
		ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=second_deadlock_stack=1;${T_ENVIRONMENT}")
endfunction()

# A tool module test: the executable <NAME>-test opens the module of TOOL (the
# tool module's target, named after its tool id) through libobs, run once as it
# is ("dock") and once more per SCENARIOS entry, each in a process of its own
# with ORB_TEST_SCENARIO naming the setting. The test gets TOOL_MODULE_PATH,
# TOOL_MODULE_DATA (the data folder of the tool's output) and FAKE_DOCK_PATH,
# and builds after the tool, the DEPENDS and the stand-in dock. With TSAN the
# "dock" setting also runs (under ORB_TSAN) as <NAME>-tsan-test: the test, the
# module and its look (<TOOL>-look) with all our code under ThreadSanitizer,
# through cmake/tsan-check.
#   orb_tool_module_test(NAME n SOURCES ... TOOL target AREA area
#                        [LIBS ...] [DEPENDS ...] [SCENARIOS ...] [TSAN])
function(orb_tool_module_test)
	cmake_parse_arguments(M "TSAN" "NAME;TOOL;AREA" "SOURCES;LIBS;DEPENDS;SCENARIOS" ${ARGN})
	set(test ${M_NAME}-test)
	orb_tool_output_dir(${M_TOOL} tool_dir)
	orb_test(NAME ${test}
		SOURCES ${M_SOURCES}
		LIBS orb-tool-api orb-obs-test-support ${M_LIBS} Qt6::Widgets OBS::libobs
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
	if(M_TSAN AND ORB_TSAN)
		orb_tsan_tool_module(${M_TOOL} ${M_TOOL}-look)
		set(tsan_test ${M_NAME}-tsan-test)
		orb_tsan_twin(NAME ${tsan_test}
			SOURCES ${M_SOURCES}
			LIBS orb-tool-api orb-obs-test-support-tsan ${M_LIBS} Qt6::Widgets OBS::libobs
			LABELS component ${M_AREA})
		target_compile_definitions(${tsan_test} PRIVATE
			TOOL_MODULE_PATH="$<TARGET_FILE:${M_TOOL}-tsan>"
			TOOL_MODULE_DATA="${tool_dir}/data"
			FAKE_DOCK_PATH="$<TARGET_FILE:orb-test-fake-dock>")
		add_dependencies(${tsan_test} ${M_TOOL}-tsan ${M_DEPENDS} orb-test-fake-dock)
	endif()
endfunction()

# The sources of target and of every static library of this project it links,
# directly or through another, each as an object library <lib>-tsan-objects
# built under ThreadSanitizer (made once, shared by every copy); out_var gets
# their object files.
function(orb_tsan_objects target out_var)
	set(objects)
	set(pending ${target})
	set(seen)
	while(pending)
		list(POP_FRONT pending lib)
		if(lib IN_LIST seen OR NOT TARGET ${lib})
			continue()
		endif()
		list(APPEND seen ${lib})
		get_target_property(type ${lib} TYPE)
		get_target_property(imported ${lib} IMPORTED)
		if(imported OR NOT (type STREQUAL "STATIC_LIBRARY" OR lib STREQUAL target))
			continue()
		endif()
		get_target_property(libraries ${lib} LINK_LIBRARIES)
		if(libraries)
			list(APPEND pending ${libraries})
		else()
			set(libraries)
		endif()
		set(objs ${lib}-tsan-objects)
		list(APPEND objects $<TARGET_OBJECTS:${objs}>)
		if(TARGET ${objs})
			continue()
		endif()
		get_target_property(sources ${lib} SOURCES)
		get_target_property(source_dir ${lib} SOURCE_DIR)
		set(absolute)
		foreach(source IN LISTS sources)
			cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
			list(APPEND absolute "${source}")
		endforeach()
		add_library(${objs} OBJECT ${absolute})
		get_target_property(includes ${lib} INCLUDE_DIRECTORIES)
		if(includes)
			target_include_directories(${objs} PRIVATE ${includes})
		endif()
		get_target_property(definitions ${lib} COMPILE_DEFINITIONS)
		if(definitions)
			target_compile_definitions(${objs} PRIVATE ${definitions})
		endif()
		target_link_libraries(${objs} PRIVATE ${libraries})
		set_target_properties(${objs} PROPERTIES POSITION_INDEPENDENT_CODE ON
			C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
		target_compile_options(${objs} PRIVATE -fsanitize=thread -g)
		orb_warnings(${objs})
	endwhile()
	set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# A copy of module target (a tool module or a look) built with all of our
# code in it under ThreadSanitizer, as <target>-tsan with the same file name
# in dir.
function(orb_tsan_module target dir)
	orb_tsan_objects(${target} objects)
	set(copy ${target}-tsan)
	add_library(${copy} MODULE ${objects})
	# The same links as the original; a static library of ours adds nothing,
	# as the objects before it define every symbol it holds.
	get_target_property(libraries ${target} LINK_LIBRARIES)
	target_link_libraries(${copy} PRIVATE ${libraries})
	orb_module(${copy})
	target_link_options(${copy} PRIVATE -fsanitize=thread)
	set_target_properties(${copy} PROPERTIES OUTPUT_NAME ${target} LIBRARY_OUTPUT_DIRECTORY "${dir}")
endfunction()

# <tool>-tsan: the tool module and its look with every piece of our code in
# them built again under ThreadSanitizer, in a tool folder of their own whose
# data/ is the tool's.
function(orb_tsan_tool_module tool look)
	set(dir "${CMAKE_BINARY_DIR}/tsan-tools/${tool}")
	orb_tool_output_dir(${tool} tool_dir)
	file(MAKE_DIRECTORY "${dir}")
	file(CREATE_LINK "${tool_dir}/data" "${dir}/data" SYMBOLIC)
	orb_tsan_module(${tool} "${dir}")
	orb_tsan_module(${look} "${dir}")
	add_dependencies(${tool}-tsan ${look}-tsan)
endfunction()
