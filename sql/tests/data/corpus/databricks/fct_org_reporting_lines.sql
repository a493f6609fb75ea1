-- Reporting lines walked with a recursive CTE that Databricks stops at a fixed depth;
-- employees without a manager row are kept out with a natural anti join.
with recursive reporting_lines (employee_id, manager_id, depth, path) max recursion level 20 as (
    select employee_id, manager_id, 0 as depth, cast(employee_id as string) as path
    from __ref('stg_hr__employees')
    where manager_id is null

    union all

    select e.employee_id, e.manager_id, r.depth + 1, concat(r.path, '/', e.employee_id)
    from __ref('stg_hr__employees') e
    join reporting_lines r on e.manager_id = r.employee_id
),

orphans as (
    select employee_id
    from __ref('stg_hr__employees')
    natural left anti join (select employee_id from reporting_lines)
),

active as (
    select employee_id, depth, path
    from reporting_lines
    natural left semi join __ref('stg_hr__active_employees')
)

select
    a.employee_id,
    a.depth,
    a.path,
    current_timestamp() - interval 2 hours 30 minutes as refreshed_before,
    (select count(*) from orphans) as orphan_count
from active a
