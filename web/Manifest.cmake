# Writes DIR/files.json: the size and SHA-256 of every file in FILES (paths relative to DIR), which
# the page checks before the program starts.
set(entries "")
foreach(file ${FILES})
    file(SIZE ${DIR}/${file} size)
    file(SHA256 ${DIR}/${file} hash)
    if(entries)
        string(APPEND entries ",\n")
    endif()
    string(APPEND entries "  {\"name\": \"${file}\", \"size\": ${size}, \"sha256\": \"${hash}\"}")
endforeach()
file(WRITE ${DIR}/files.json "[\n${entries}\n]\n")
