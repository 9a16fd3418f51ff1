/* Each function of runtime/lazy_functions.h is defined here as a jump
   through its entry's target. The target starts at the entry's first-call
   code, which binds it (vyn_lazy_bind loads the library when it is the
   first of its functions called) and goes on to the function with the
   caller's registers as they were. Once bound, a call costs one indirect
   jump, as through the system's own binding tables. */

#include "runtime/lazy_functions.h"

	.section .note.GNU-stack,"",@progbits

/* From a function's first-call code, its entry in %r11; every register
   that can carry an argument is kept across the binding (%rax: the vector
   registers a variadic call uses). */
	.text
	.p2align 4
	.type vyn_lazy_first_call, @function
vyn_lazy_first_call:
	.cfi_startproc
	pushq %rbp
	.cfi_def_cfa_offset 16
	.cfi_offset %rbp, -16
	movq %rsp, %rbp
	.cfi_def_cfa_register %rbp
	subq $192, %rsp
	movq %rdi, 0(%rsp)
	movq %rsi, 8(%rsp)
	movq %rdx, 16(%rsp)
	movq %rcx, 24(%rsp)
	movq %r8, 32(%rsp)
	movq %r9, 40(%rsp)
	movq %rax, 48(%rsp)
	movdqa %xmm0, 64(%rsp)
	movdqa %xmm1, 80(%rsp)
	movdqa %xmm2, 96(%rsp)
	movdqa %xmm3, 112(%rsp)
	movdqa %xmm4, 128(%rsp)
	movdqa %xmm5, 144(%rsp)
	movdqa %xmm6, 160(%rsp)
	movdqa %xmm7, 176(%rsp)
	movq %r11, %rdi
	call vyn_lazy_bind@PLT
	movq %rax, %r11
	movq 0(%rsp), %rdi
	movq 8(%rsp), %rsi
	movq 16(%rsp), %rdx
	movq 24(%rsp), %rcx
	movq 32(%rsp), %r8
	movq 40(%rsp), %r9
	movq 48(%rsp), %rax
	movdqa 64(%rsp), %xmm0
	movdqa 80(%rsp), %xmm1
	movdqa 96(%rsp), %xmm2
	movdqa 112(%rsp), %xmm3
	movdqa 128(%rsp), %xmm4
	movdqa 144(%rsp), %xmm5
	movdqa 160(%rsp), %xmm6
	movdqa 176(%rsp), %xmm7
	leave
	.cfi_def_cfa %rsp, 8
	jmp *%r11
	.cfi_endproc
	.size vyn_lazy_first_call, .-vyn_lazy_first_call

/* An entry: the target, the function's name, its library's number (the
   layout of LazyEntry in lazy_binding.cpp). */
#define VYN_LAZY_DEFINE(library, name) \
	.text; \
	.p2align 4; \
	.globl name; \
	.type name, @function; \
name: \
	endbr64; \
	jmp *vyn_lazy_entry_##name(%rip); \
vyn_lazy_load_##name: \
	leaq vyn_lazy_entry_##name(%rip), %r11; \
	jmp vyn_lazy_first_call; \
	.size name, .-name; \
	.data; \
	.p2align 3; \
vyn_lazy_entry_##name: \
	.quad vyn_lazy_load_##name; \
	.quad vyn_lazy_name_##name; \
	.quad VYN_LAZY_##library; \
	.section .rodata.str1.1,"aMS",@progbits,1; \
vyn_lazy_name_##name: \
	.asciz #name;

VYN_LAZY_FUNCTIONS(VYN_LAZY_DEFINE)
