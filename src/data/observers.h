// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <vector>

namespace userdesk::data {

// A subject keeps a list of the components that follow it (a table its fields and data sources,
// a connection its tables); each follower keeps a pointer to its subject.

// Adds a follower to a subject's list, once.
template <typename T>
void addOnce(std::vector<T*>& followers, T* follower) {
  if (std::find(followers.begin(), followers.end(), follower) == followers.end())
    followers.push_back(follower);
}

// Points a follower's subject at next: the follower leaves the old subject's list and joins the
// new one's. Returns false when next is the subject already, and nothing changed.
template <typename Subject, typename Follower>
bool switchSubject(Subject*& subject, Subject* next, Follower* follower,
                   void (Subject::*leave)(Follower*), void (Subject::*join)(Follower*)) {
  if (next == subject) return false;
  if (subject) (subject->*leave)(follower);
  subject = next;
  if (subject) (subject->*join)(follower);
  return true;
}

}  // namespace userdesk::data
