# zerlino_embed(<target> <symbol> <file>)
# Embeds the bytes of <file> into <target>. C++ code reaches them through
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned char <symbol>_end[];
# The file may itself be produced by a build step; the object is rebuilt when it changes.
function(zerlino_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  file(WRITE ${out}.in
"// Generated: embeds ${file}\n\
__asm__(\".section .rodata\\n\"\n\
        \".balign 16\\n\"\n\
        \".global ${symbol}\\n${symbol}:\\n\"\n\
        \".incbin \\\"${file}\\\"\\n\"\n\
        \".global ${symbol}_end\\n${symbol}_end:\\n\"\n\
        \".byte 0\\n\"\n\
        \".previous\\n\");\n")
  configure_file(${out}.in ${out} COPYONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${out})
endfunction()
