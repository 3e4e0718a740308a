// Test seam: makes the N-th allocation of a shell object (class factory, object, type
// information) after Arm() fail as if memory were short, so that tests reach E_OUTOFMEMORY.
#pragma once

namespace clipwerk::server::allocation_seam {

// Allocation number `n` from now fails (0 injects nothing).
void Arm(int n);
// Called before each allocation: true when this one must fail.
bool Hit();

}  // namespace clipwerk::server::allocation_seam
