// The glyph classifier's trained models (models/svm_models.bin), bound into
// the program as read-only data aligned for in-place reading. The build
// copies the file to this path under the build folder; the digest in
// BV_SVM_MODELS_SHA256 makes a changed file rebuild this object.
#ifndef BV_SVM_MODELS_SHA256
#error "BV_SVM_MODELS_SHA256 is set by the build"
#endif

__asm__(".section .rodata.bv_svm_models,\"a\"\n"
        ".balign 16\n"
        ".global bv_svm_models_begin\n"
        "bv_svm_models_begin:\n"
        ".incbin \"Source/Recognition/ocr/svm_models.bin\"\n"
        ".global bv_svm_models_end\n"
        "bv_svm_models_end:\n"
        ".previous\n");
