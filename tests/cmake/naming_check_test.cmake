# The naming convention of .clang-tidy on two small files of its own: one whose names
# break it (a function in lowerCamelCase, a field in camelCase, a constant without its
# k), which must be refused naming each, and one that keeps it, which must pass.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${CONFIG} ${WORK}/.clang-tidy)
file(WRITE ${WORK}/bad.cpp "
struct Mesh {
  int vertexCount = 0;
};
constexpr int DepthKeyBias = 1;
void fillTriangle(Mesh& mesh) { mesh.vertexCount = DepthKeyBias; }
")
file(WRITE ${WORK}/good.cpp "
namespace tusk::render3d {
struct Mesh {
  int vertex_count = 0;
};
constexpr int kDepthKeyBias = 1;
class Filler {
 public:
  void FillTriangle(Mesh& mesh) { mesh.vertex_count = kDepthKeyBias + count_; }

 private:
  int count_ = 0;
};
}  // namespace tusk::render3d
")
foreach(file IN ITEMS bad good)
  execute_process(COMMAND ${CLANG_TIDY} --quiet ${WORK}/${file}.cpp -- -std=c++20
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(file STREQUAL "good")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "names that keep the convention were refused:\n${out}${err}")
    endif()
  else()
    foreach(name IN ITEMS "function 'fillTriangle'" "member 'vertexCount'" "constexpr variable 'DepthKeyBias'")
      string(FIND "${out}${err}" "${name}" at)
      if(status EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "${name} was not refused:\n${out}${err}")
      endif()
    endforeach()
  endif()
endforeach()
