-- SPDX-License-Identifier: MIT
-- The sample database: `test`.`users` with a few accounts in both languages.
CREATE DATABASE IF NOT EXISTS `test` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE `test`;
DROP TABLE IF EXISTS `users`;
CREATE TABLE `users` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `number` VARCHAR(31) NULL,
  `name` VARCHAR(13) NULL,
  `password` VARCHAR(31) NULL,
  `languages` INT NULL,
  `control` INT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

INSERT INTO `users` (`number`, `name`, `password`, `languages`, `control`) VALUES
  ('A0001', '王小明', 'xm2024', 1, 1),
  ('A0002', '陳美玲', 'meiling88', 1, 0),
  ('A0003', '林志豪', 'zh!9876', 1, 1),
  ('A0004', '张伟', 'zw_pass', 0, 0),
  ('A0005', '李娜', 'lina1990', 0, 1),
  ('A0006', 'Alice Chen', 'alice', 1, 0),
  ('A0007', 'Bob Lin', 'b0bl1n', 0, 1),
  ('A0008', '黃淑芬', 'sf-2023', 1, 1),
  ('A0009', '刘洋', 'ly#123', 0, 0),
  ('A0010', 'Carol Wu', 'carolw', 1, 1),
  ('A0011', '吳建宏', 'jh_wu', 1, 0),
  ('A0012', '赵敏', 'zm2025', 0, 1),
  ('A0013', 'David Ho', 'dho', 0, 0),
  ('A0014', '蔡宜君', 'yijun', 1, 1),
  ('A0015', '孙丽', 'sunli', 0, 0),
  ('A0016', 'Eve Tsai', 'evet', 1, 0),
  ('A0017', '鄭家豪', 'jiahao7', 1, 1),
  ('A0018', '周杰', 'zhoujie', 0, 1),
  ('A0019', 'Frank Kuo', 'fkuo', 0, 0),
  ('A0020', '許雅婷', 'yating', 1, 0),
  (NULL, NULL, NULL, NULL, NULL);
