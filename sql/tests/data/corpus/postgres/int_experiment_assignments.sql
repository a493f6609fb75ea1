with assignments as (
    select * from __ref('stg_experiments__assignments')
),
conversions as (
    select * from __ref('fct_conversions')
)

select
    a.experiment_key,
    a.variant,
    count(distinct a.user_id) as users,
    count(distinct c.user_id) as converters,
    count(distinct c.user_id)::numeric / nullif(count(distinct a.user_id), 0) as conversion_rate,
    sum(c.revenue) / nullif(count(distinct a.user_id), 0) as revenue_per_user,
    var_samp(coalesce(c.revenue, 0)) as revenue_variance
from assignments a
left join conversions c
    on c.user_id = a.user_id
    and c.converted_at between a.assigned_at and a.assigned_at + interval '14 days'
where a.experiment_key = any (array['checkout_v2', 'pricing_page_2024'])
  and a.variant is not null
  and a.user_id not in (select user_id from __ref('ref_internal_users'))
group by rollup (a.experiment_key, a.variant)
